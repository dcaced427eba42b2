// SPDX-License-Identifier: BSD-3-Clause
/* The signals of the behaviour benchmark: synthesised speech (files that
 * scripts/behaviour-bench.sh makes with espeak-ng) and synthesised music,
 * arranged into the cases a gain control meets on a live microphone and
 * on played streams.  Every signal is built in full-scale units (-1 .. 1)
 * at 48 kHz mono, with the clean programme's energy per 10 ms window and a
 * mask that tells which windows hold it and which lie deep in a pause, so
 * the metrics know what the contender was given without guessing from its
 * output. */
#ifndef AGC_BENCH_PEERS_BEHAVIOUR_SIGNALS_H
#define AGC_BENCH_PEERS_BEHAVIOUR_SIGNALS_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace agc_bench {

inline constexpr uint32_t kBehaviourRate = 48000;
inline constexpr uint32_t kWindowFrames = kBehaviourRate / 100;  // 10 ms

enum class WindowKind : uint8_t {
  kOther,   // onsets and tails, the first moments of a pause
  kActive,  // the clean programme is within 30 dB of its loudest window
  kPause,   // no programme for at least half a second before and after
};

struct Signal {
  std::string name;
  std::vector<float> samples;        // programme plus room noise
  std::vector<WindowKind> windows;   // one per 10 ms window
  std::vector<double> clean_energy;  // the programme's alone, per window
  // Where the programme's level jumps, which settling is measured from.
  struct LevelChange {
    uint32_t frame;
    double change_db;
  };
  std::vector<LevelChange> level_changes;
  double input_peak_db = 0.0;  // the programme's peak level, dBFS
  double room_db = -INFINITY;  // the room noise's RMS, dBFS
  // The programme's active level (RMS over its active windows) over the
  // room's RMS, dB; infinite without a room.
  double over_room_db = INFINITY;
};

// One utterance per file, each scaled to a peak of 1.  Exits with a
// message when the folder holds none.
std::vector<std::vector<float>> load_utterances(const std::string &folder);

// A microphone: talkers peaking from -60 to -10 dBFS in pink and white
// rooms from -70 to -45 dBFS RMS, speaking in bursts with pauses of 1 to
// 8 s; steady speech for the pumping; a near and a far talker taking turns
// for the settling; a shout clipped at full scale.
struct MicrophoneJob {
  std::vector<Signal> talkers;
  Signal steady;
  Signal turns;
  Signal shout;
};

// Played streams of unknown level: speech and music peaking from -40 to
// -5 dBFS, each alone; steady speech and steady music for the pumping; a
// loud and a quiet stream taking turns for the settling.
struct PlaybackJob {
  std::vector<Signal> items;
  Signal steady_speech;
  Signal steady_music;
  Signal turns;
};

MicrophoneJob make_microphone_job(const std::vector<std::vector<float>> &utterances);
PlaybackJob make_playback_job(const std::vector<std::vector<float>> &utterances);

// Speech bursts and pauses over a pink room, in the layout of the
// microphone job's talkers, for the plot.
Signal make_talker_in_room(const std::vector<std::vector<float>> &utterances,
                           double peak_db, bool pink, double room_db);

}  // namespace agc_bench

#endif
