// SPDX-License-Identifier: BSD-3-Clause
#include "behaviour_jobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "behaviour_run.h"

namespace agc_bench {
namespace {

constexpr double kLevelFromSeconds = 5.0;    // a talker: from its second burst
constexpr double kItemFromSeconds = 4.0;     // a played stream
constexpr double kSteadyFromSeconds = 3.0;   // pumping
constexpr double kAboveRoomDb = 10.0;        // talkers the spread counts

// Sorts its own copy. An even count takes the mean of the middle two, so {1, 2, 4, 10} gives 3. An
// empty list gives 0, which is what a signal with no step in one direction reports as its settling
// time.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle]
                                 : (values[middle - 1] + values[middle]) / 2.0;
}

// The output's RMS over the signal's pause windows, dBFS.
double pause_level_db(const Run &run) {
  double energy = 0.0;
  size_t count = 0;
  for (size_t w = 0; w < run.signal->windows.size(); ++w) {
    if (run.signal->windows[w] != WindowKind::kPause) continue;
    // Window w starts at sample w * kWindowFrames, so the output must reach the end of the last
    // pause window.
    for (size_t i = w * kWindowFrames; i < (w + 1) * kWindowFrames; ++i) {
      energy += static_cast<double>(run.output[i]) * static_cast<double>(run.output[i]);
    }
    ++count;
  }
  // A mean square of 0.01 gives -20 dBFS. The 1e-30 keeps the logarithm finite on digital silence,
  // which reads -300; a signal without pause windows reads -200 instead of dividing by zero.
  return count == 0 ? -200.0 : 10.0 * std::log10(energy / (count * kWindowFrames) + 1e-30);
}

struct Settling {
  double louder_s, quieter_s;
  size_t above_clip;
};

Settling settling(const Processed &p, const Signal &turns) {
  const std::vector<double> seconds = settling_seconds(p.run);
  std::vector<double> louder, quieter;
  // Entry c of the times is taken to belong to level change c, so both lists must keep the same
  // order. A change of exactly 0 dB would count as quieter.
  for (size_t c = 0; c < seconds.size(); ++c) {
    (turns.level_changes[c].change_db > 0 ? louder : quieter).push_back(seconds[c]);
  }
  return {median(louder), median(quieter), p.above_clip};
}

// Pumping, delay, settling and clipping on the job's steady speech and
// turns.
CommonFigures common_figures(const Row &row, const Signal &steady,
                             const Signal &turns, uint32_t &delay) {
  CommonFigures f;
  // This first run, given a delay of 0, only measures the delay that the later runs are handed.
  // Its clipped samples are left out, since the same steady speech is run again below and would
  // count twice.
  delay = delay_frames(run_signal(row, steady, 0).run);
  f.delay_ms = delay * 1000.0 / kBehaviourRate;
  const Processed p = run_signal(row, steady, delay);
  f.pumping_db = gain_modulation_db(p.run, kSteadyFromSeconds);
  f.above_clip = p.above_clip;
  const Settling s = settling(run_signal(row, turns, delay), turns);
  f.settle_louder_s = s.louder_s;
  f.settle_quieter_s = s.quieter_s;
  f.above_clip += s.above_clip;
  return f;
}

}  // namespace

MicrophoneFigures measure_microphone(const Row &row, const MicrophoneJob &job) {
  MicrophoneFigures f;
  uint32_t delay = 0;
  // Has to come before the other runs: it fills in `delay`, which they all pass on.
  f.common = common_figures(row, job.steady, job.turns, delay);
  f.common.above_clip += run_signal(row, job.shout, delay).above_clip;

  struct TalkerFigures {
    double speech_db, pause_db, rise_db;
    size_t above_clip;
  };
  std::vector<TalkerFigures> talkers(job.talkers.size());
  // Each task writes only its own slot of the presized vector, so no lock is needed. The sums and
  // maxima wait for the serial loop below, which keeps the results in the job's order.
  for_each_parallel(job.talkers.size(), [&](size_t i) {
    const Processed p = run_signal(row, job.talkers[i], delay);
    talkers[i] = {active_level_db(p.run, kLevelFromSeconds), pause_level_db(p.run),
                  pause_rise_db(p.run), p.above_clip};
  });

  std::map<std::string, std::pair<double, double>> rooms;  // quietest, loudest
  // Starts below any real figure, so the first talker sets the case even when its rise is
  // negative. The strict comparison below keeps the earliest of equal rises.
  f.pause_rise_db = -INFINITY;
  for (size_t i = 0; i < talkers.size(); ++i) {
    const Signal &signal = job.talkers[i];
    const TalkerFigures &t = talkers[i];
    f.common.above_clip += t.above_clip;
    f.talker_level_db.push_back(t.speech_db);
    f.talker_pause_rise_db.push_back(t.rise_db);
    if (t.rise_db > f.pause_rise_db) {
      f.pause_rise_db = t.rise_db;
      char over[48];
      std::snprintf(over, sizeof over, " (speech %+.0f dB over the room)",
                    signal.over_room_db);
      f.pause_case = signal.name + over;
    }
    // The room is whatever follows " in a " (six characters) in the signal's name: "... in a pink
    // room" gives "pink room". Names must contain that phrase, as the rooms are grouped by this
    // text.
    const std::string room = signal.name.substr(signal.name.find(" in a ") + 6);
    if (signal.over_room_db >= kAboveRoomDb) {
      // Inserts the level as both ends of the range when the room is new and leaves an existing
      // range alone; the two lines below then widen it.
      auto [it, fresh] = rooms.try_emplace(room, t.speech_db, t.speech_db);
      it->second.first = std::min(it->second.first, t.speech_db);
      it->second.second = std::max(it->second.second, t.speech_db);
    }
    // An exact comparison, so the plotted room must carry the very value of kPlotRoomDb. The four
    // pushes stay together because entry t of each list describes the same talker.
    if (signal.room_db == kPlotRoomDb && room.rfind("pink", 0) == 0) {
      f.plot.peak_db.push_back(signal.input_peak_db);
      f.plot.first_db.push_back(t.speech_db);
      f.plot.second_db.push_back(t.pause_db);
      f.plot.over_room_db.push_back(signal.over_room_db);
    }
  }
  // A room with a single counted talker has a spread of 0; with no counted talker at all the
  // spread stays at minus infinity and the room name empty.
  f.spread_db = -INFINITY;
  for (const auto &[room, range] : rooms) {
    if (range.second - range.first > f.spread_db) {
      f.spread_db = range.second - range.first;
      f.spread_room = room;
    }
  }
  return f;
}

PlaybackFigures measure_playback(const Row &row, const PlaybackJob &job) {
  PlaybackFigures f;
  uint32_t delay = 0;
  f.common = common_figures(row, job.steady_speech, job.turns, delay);
  const Processed music = run_signal(row, job.steady_music, delay);
  f.music_pumping_db = gain_modulation_db(music.run, kSteadyFromSeconds);
  f.common.above_clip += music.above_clip;

  std::vector<double> levels(job.items.size());
  std::vector<size_t> clipped(job.items.size());
  for_each_parallel(job.items.size(), [&](size_t i) {
    const Processed p = run_signal(row, job.items[i], delay);
    levels[i] = active_level_db(p.run, kItemFromSeconds);
    clipped[i] = p.above_clip;
  });
  struct Range {
    // The infinities make the first value added become both low and high.
    double low = INFINITY, high = -INFINITY, sum = 0;
    size_t count = 0;
    void add(double x) {
      low = std::min(low, x);
      high = std::max(high, x);
      sum += x;
      ++count;
    }
  } all, speech, music_range;
  for (size_t i = 0; i < levels.size(); ++i) {
    f.common.above_clip += clipped[i];
    all.add(levels[i]);
    const bool is_music = job.items[i].name.rfind("music", 0) == 0;
    (is_music ? music_range : speech).add(levels[i]);
    // Speech items supply the peaks for both curves, so the music items must come in the same
    // order of peaks for entry t of each list to match.
    if (is_music) {
      f.plot.second_db.push_back(levels[i]);
    } else {
      f.plot.peak_db.push_back(job.items[i].input_peak_db);
      f.plot.first_db.push_back(levels[i]);
    }
  }
  f.spread_db = all.high - all.low;
  f.speech_spread_db = speech.high - speech.low;
  f.music_spread_db = music_range.high - music_range.low;
  // A difference of mean dB values, not of mean energies. It needs at least one item of each kind,
  // since an empty range would divide 0 by 0.
  f.music_over_speech_db =
      music_range.sum / music_range.count - speech.sum / speech.count;
  return f;
}

std::vector<SweepPoint> sweep_transfer_sizes(const Row &row, const Signal &turns,
                                             const std::vector<uint32_t> &sizes,
                                             uint32_t reference) {
  const auto run_at = [&](uint32_t frames) {
    // Changes a copy, as the calls below run in parallel and share `row`.
    Row sized = row;
    sized.transfer_frames = frames;
    return run_signal(sized, turns, 0);
  };
  const Processed at_reference = run_at(reference);
  std::vector<SweepPoint> points(sizes.size());
  for_each_parallel(sizes.size(), [&](size_t i) {
    const Processed p = run_at(sizes[i]);
    const Settling s = settling(p, turns);
    double largest = 0.0;
    // Compares sample by sample with no delay taken out, so a mere shift between two transfer
    // sizes counts as a difference too.
    for (size_t f = 0; f < turns.samples.size(); ++f) {
      largest = std::max(largest, static_cast<double>(std::fabs(
                                      p.run.output[f] - at_reference.run.output[f])));
    }
    points[i] = {sizes[i], s.louder_s, s.quieter_s, largest};
  });
  return points;
}

}  // namespace agc_bench
