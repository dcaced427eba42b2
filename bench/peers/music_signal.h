// SPDX-License-Identifier: BSD-3-Clause
/* Synthesised music for the behaviour benchmark's playback job: a four-bar
 * pop progression (C, G, A minor, F at 120 beats a minute) played by a
 * plucked bass on every beat, a struck piano-like chord on beats one and
 * three, a bowed string pad holding each chord, and a hi-hat on the
 * eighths, each with its own envelope.  Fixed-seed noise: every run makes
 * the same samples. */
#ifndef AGC_BENCH_PEERS_MUSIC_SIGNAL_H
#define AGC_BENCH_PEERS_MUSIC_SIGNAL_H

#include <cstdint>
#include <vector>

namespace agc_bench {

// `seconds` of the music at `rate`, mono, scaled to a peak of 1.
std::vector<float> make_music(double seconds, uint32_t rate);

}  // namespace agc_bench

#endif
