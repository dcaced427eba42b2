// SPDX-License-Identifier: BSD-3-Clause
/* What the behaviour benchmark measures on a contender's output, each
 * against the signal it was given (docs/behaviour-benchmark.md defines them for users).
 * Levels are taken over 10 ms windows; a contender's gain in a stretch is
 * its output energy over its input energy there, so it needs no access to
 * the contender's state. */
#ifndef AGC_BENCH_PEERS_BEHAVIOUR_METRICS_H
#define AGC_BENCH_PEERS_BEHAVIOUR_METRICS_H

#include <cstdint>
#include <vector>

#include "behaviour_signals.h"

namespace agc_bench {

// A contender's output of one signal, in full-scale units.
struct Run {
  const Signal *signal;
  std::vector<float> input;   // as the contender got it, after quantising
  std::vector<float> output;
};

// Active level of the programme in the output from `from_seconds` on,
// dBFS: the RMS over the programme's active windows of the clean
// programme, each window at the gain the contender gave it there, so that
// the room's noise does not count as speech.
double active_level_db(const Run &run, double from_seconds);

// Pumping: the standard deviation of the gains of 50 ms stretches of
// active windows from `from_seconds` on, dB.
double gain_modulation_db(const Run &run, double from_seconds);

// For each pause, its gain less the gain on the programme's active windows
// in the 3 s before it, dB: how much louder than the speech's share the
// pause's noise comes out; the largest over the pauses.
double pause_rise_db(const Run &run);

// Seconds from each level change until the gain of a 100 ms stretch of
// active windows (stepped by 1 ms) first comes within 3 dB of where it
// ends up before the next change, one value per change.
std::vector<double> settling_seconds(const Run &run);

// The output's lag behind the input, by the peak of their cross-correlation
// over the first seconds, in frames (0 to 20 ms).
uint32_t delay_frames(const Run &run);

// The output's 10 ms window RMS levels and gains, dBFS and dB, for a plot.
struct WindowTrace {
  std::vector<double> input_db, output_db, gain_db;
};
WindowTrace window_trace(const Run &run);

}  // namespace agc_bench

#endif
