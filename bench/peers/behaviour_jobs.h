// SPDX-License-Identifier: BSD-3-Clause
/* What the behaviour benchmark reports of a contender in each job, and the
 * settling times over a sweep of transfer sizes. */
#ifndef AGC_BENCH_PEERS_BEHAVIOUR_JOBS_H
#define AGC_BENCH_PEERS_BEHAVIOUR_JOBS_H

#include <string>
#include <vector>

#include "behaviour_rows.h"
#include "behaviour_signals.h"

namespace agc_bench {

// Two output levels per input peak, dBFS, for a job's plot.
struct PlotCurves {
  std::vector<double> peak_db, first_db, second_db;
  std::vector<double> over_room_db;  // the microphone's: speech over the room
};

// Figures both jobs report.
struct CommonFigures {
  double pumping_db = 0;      // on steady speech
  double settle_louder_s = 0;   // median, after a +30 dB step
  double settle_quieter_s = 0;  // median, after a -30 dB step
  size_t above_clip = 0;
  double delay_ms = 0;
};

struct MicrophoneFigures {
  // Largest spread of the talkers' output speech levels in one room, over
  // the talkers whose speech stands at least 10 dB above that room.
  double spread_db = 0;
  std::string spread_room;
  // Largest pause rise beyond the speech gain, over every talker and room.
  double pause_rise_db = 0;
  std::string pause_case;
  CommonFigures common;
  // Per talker, in the job's order: output speech level, pause rise.
  std::vector<double> talker_level_db, talker_pause_rise_db;
  // Per talker of the plotted room: output speech level and the output
  // level of its pauses.
  PlotCurves plot;
};

struct PlaybackFigures {
  double spread_db = 0;  // over every speech and music item
  double speech_spread_db = 0, music_spread_db = 0;
  double music_over_speech_db = 0;  // mean music level less mean speech level
  double music_pumping_db = 0;
  CommonFigures common;
  PlotCurves plot;  // per input peak: output speech level and music level
};

// The room the microphone plot shows.
inline constexpr double kPlotRoomDb = -55.0;

MicrophoneFigures measure_microphone(const Row &row, const MicrophoneJob &job);
PlaybackFigures measure_playback(const Row &row, const PlaybackJob &job);

// Settling after the +30 and -30 dB steps of `turns` for the row at each
// of `sizes` (the row's own transfer size ignored), and how far its output
// strays from the output at `reference` frames.
struct SweepPoint {
  uint32_t frames;
  double louder_s, quieter_s;
  double largest_difference;  // full-scale units; 0: the same samples
};
std::vector<SweepPoint> sweep_transfer_sizes(const Row &row, const Signal &turns,
                                             const std::vector<uint32_t> &sizes,
                                             uint32_t reference);

}  // namespace agc_bench

#endif
