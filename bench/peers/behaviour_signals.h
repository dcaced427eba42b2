// SPDX-License-Identifier: BSD-3-Clause
/* The signals of the behaviour benchmark: synthesised speech (files that
 * scripts/behaviour-bench.sh makes with espeak-ng) arranged into the cases a
 * gain control meets on a live microphone.  Every signal is built in
 * full-scale units (-1 .. 1) at 48 kHz mono, with a mask that tells which
 * 10 ms windows hold speech and which lie deep in a pause, so the metrics
 * know what the contender was given without guessing from its output. */
#ifndef AGC_BENCH_PEERS_BEHAVIOUR_SIGNALS_H
#define AGC_BENCH_PEERS_BEHAVIOUR_SIGNALS_H

#include <cstdint>
#include <string>
#include <vector>

namespace agc_bench {

inline constexpr uint32_t kBehaviourRate = 48000;
inline constexpr uint32_t kWindowFrames = kBehaviourRate / 100;  // 10 ms

enum class WindowKind : uint8_t {
  kOther,   // speech onsets and tails, the first moments of a pause
  kSpeech,  // the clean speech is within 30 dB of its loudest window
  kPause,   // no speech for at least half a second before and after
};

struct Signal {
  std::string name;
  std::vector<float> samples;
  std::vector<WindowKind> windows;  // one per 10 ms window
  // Where the talker's level jumps, which the settling time is measured
  // from.
  struct LevelChange {
    uint32_t frame;
    double change_db;
  };
  std::vector<LevelChange> level_changes;
  double input_peak_db = 0.0;  // the speech's peak level, dBFS
};

// One utterance per file, each scaled to a peak of 1.  Exits with a
// message when the folder holds none.
std::vector<std::vector<float>> load_utterances(const std::string &folder);

struct SignalSet {
  std::vector<Signal> level_sweep;   // -60 .. -5 dBFS, one talker each
  std::vector<Signal> level_jumps;   // near and far talkers alternating
  std::vector<Signal> noise_floors;  // pink and white, -70 .. -45 dBFS
  Signal slam;                       // a full-scale burst inside speech
};

SignalSet make_signals(const std::vector<std::vector<float>> &utterances);

}  // namespace agc_bench

#endif
