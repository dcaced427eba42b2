// SPDX-License-Identifier: BSD-3-Clause
/* The programme every contender of the side-by-side benchmark processes:
 * speech-like bursts whose level sweeps from -45 to -6 dBFS, with pauses,
 * then a quiet passage followed by a step of +30 dB.  Generated from a fixed
 * seed, so every contender and every run sees the same samples. */
#ifndef AGC_BENCH_PEERS_TEST_SIGNALS_H
#define AGC_BENCH_PEERS_TEST_SIGNALS_H

#include <cstdint>
#include <vector>

namespace agc_bench {

struct StreamFormat {
  const char *name;  // column label in the tables
  uint32_t rate;
  uint16_t channels;
  uint16_t bits_per_sample;  // 16 or 32
  uint32_t period_frames = 0;  // frames per block; 0 for 10 ms blocks

  uint32_t block_frames() const {
    return period_frames != 0 ? period_frames : rate / 100;
  }
  uint32_t sample_bytes() const { return bits_per_sample == 16 ? 2 : 4; }
  uint32_t frame_bytes() const { return sample_bytes() * channels; }
};

// The programme in full-scale units (-1 .. 1), interleaved.
std::vector<float> make_programme(uint32_t rate, uint16_t channels);

// The programme as interleaved integer samples of the format's width.
std::vector<uint8_t> make_programme_samples(const StreamFormat &format);

// Interleaved full-scale values (-1 .. 1) as integer samples of the
// format's width, rounded to nearest.
std::vector<uint8_t> to_samples(const std::vector<float> &values,
                                const StreamFormat &format);

// Mono speech-like syllables, `seconds` long, appended to `mono` at a peak
// level moving from start_db to end_db (full scale), with pauses between
// syllables when `pauses` is set.  `seed` picks the talker.
void append_speech(std::vector<double> &mono, uint64_t seed, double rate,
                   double seconds, double start_db, double end_db, bool pauses);

// Mono turned into `channels` channels as a spaced microphone pair hears
// one source: each further channel a little later and quieter, over its own
// noise at the pause floor.
std::vector<float> spread_to_channels(const std::vector<double> &mono,
                                      uint32_t rate, uint16_t channels,
                                      uint64_t seed);

}  // namespace agc_bench

#endif
