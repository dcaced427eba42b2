// SPDX-License-Identifier: BSD-3-Clause
/* The behaviour benchmark: the plugin as configuration files set it, at
 * the transfer sizes clients hand it, and the peers' gain controls on the
 * same synthesised speech and music, 48 kHz mono; prints a table per job
 * (a microphone, played streams) and the plugin's settling over transfer
 * sizes, and writes the plots' data.
 *
 *   behaviour_bench [--search] SPEECH_FOLDER OUT_FOLDER ROWS.conf [EXAMPLE.conf...]
 *
 * ROWS.conf holds the benchmark's own plugin blocks (the defaults, and any
 * further settings); the examples' blocks are read as shipped.  --search
 * runs the peers' settings grid on both jobs instead and prints it. */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "behaviour_jobs.h"
#include "behaviour_metrics.h"
#include "behaviour_rows.h"
#include "behaviour_run.h"
#include "behaviour_signals.h"

namespace agc_bench {
namespace {

// What clients hand the plugin: PipeWire's and PulseAudio's small quanta,
// PipeWire's default, aplay's period.
const std::vector<uint32_t> kTransferSizes = {64, 256, 1024, 6000};
// Has to be one of kTransferSizes: the plots and the worst-case list pick plugin rows by this
// size, and would otherwise show none.
constexpr uint32_t kPlotTransfer = 1024;
constexpr double kTraceRoomDb = -60.0;
// 10 ms at 48 kHz, the length of the peers' own blocks. sweep_sizes() must keep this size, because
// sweep() looks up its baseline times among the swept points.
constexpr uint32_t kSweepReference = 480;
constexpr uint32_t kLargestTransfer = 8192;

// Ends the program with status 1 if the file can't be opened, so callers use the result unchecked;
// they close it themselves. The folder must already exist, as fopen does not create it.
FILE *open_output(const std::string &path) {
  FILE *file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return file;
}

// Peers get a fixed label because the transfer size does not apply to them; the star refers to the
// note in the tables' headings.
std::string transfer_label(const Row &row) {
  return row.is_plugin ? std::to_string(row.transfer_frames) : "480*";
}

// Quotes a row name for gnuplot's column headers.
std::string quoted(const Row &row) { return "\"" + row.name + "\""; }

// Takes figures[i] to belong to rows[i], as do the other printers and writers here; main builds
// both lists in the same order.
void print_microphone(const std::vector<Row> &rows,
                      const std::vector<MicrophoneFigures> &figures) {
  // One format string holds both heading lines, so the arguments are nine for the upper line and
  // then nine for the lower. A new column needs a change in both lines, both argument groups and
  // the row format below.
  std::printf(
      "Microphone job: talkers peaking at -60..-10 dBFS in pink and white rooms at\n"
      "-70..-45 dBFS RMS, pauses of 1-8 s; the plugin at S32, the peers at S16\n"
      "(* in their own 10 ms blocks).  Targets: spread <= 2 dB, pause rise <= 1 dB,\n"
      "pumping <= 1 dB, settling <= 0.5 s, 0 above clip, 0 delay.\n\n"
      "%-46s %8s %7s %7s %8s %8s %7s %6s %6s\n"
      "%-46s %8s %7s %7s %8s %8s %7s %6s %6s\n",
      "", "transfer", "spread", "pause", "pumping", "settle", "settle", "above", "added",
      "", "frames", "dB", "rise dB", "dB", "+30 dB s", "-30 dB s", "clip", "delay ms");
  for (size_t i = 0; i < rows.size(); ++i) {
    const MicrophoneFigures &f = figures[i];
    std::printf("%-46s %8s %7.1f %7.1f %8.1f %8.2f %8.2f %7zu %6.2f\n",
                rows[i].name.c_str(), transfer_label(rows[i]).c_str(), f.spread_db,
                f.pause_rise_db, f.common.pumping_db, f.common.settle_louder_s,
                f.common.settle_quieter_s, f.common.above_clip, f.common.delay_ms);
  }
  std::printf("\nWhere the worst figures were (spread: room; pause rise: talker and room)\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    // Lists each plugin setting once, at the plotted transfer size, instead of once per size.
    // Peers have a single row and are kept.
    if (rows[i].is_plugin && rows[i].transfer_frames != kPlotTransfer) continue;
    std::printf("  %-46s %s; %s\n", rows[i].name.c_str(), figures[i].spread_room.c_str(),
                figures[i].pause_case.c_str());
  }
  std::printf("\n");
}

void print_playback(const std::vector<Row> &rows,
                    const std::vector<PlaybackFigures> &figures) {
  // Built like the microphone heading, with twelve arguments for each of the two lines.
  std::printf(
      "Playback job: speech and music peaking at -40..-5 dBFS, each alone; the\n"
      "plugin at S32, the peers at S16 (* in their own 10 ms blocks).  Targets:\n"
      "spread <= 1.5 dB, pumping <= 0.7 dB, a 30 dB drop recovered within 2 s.\n\n"
      "%-46s %8s %7s %7s %7s %7s %8s %8s %8s %8s %6s %6s\n"
      "%-46s %8s %7s %7s %7s %7s %8s %8s %8s %8s %6s %6s\n",
      "", "transfer", "spread", "speech", "music", "music", "pumping", "pumping",
      "settle", "settle", "above", "added",
      "", "frames", "dB", "dB", "dB", "-speech", "speech", "music", "+30 dB s",
      "-30 dB s", "clip", "ms");
  for (size_t i = 0; i < rows.size(); ++i) {
    const PlaybackFigures &f = figures[i];
    std::printf("%-46s %8s %7.1f %7.1f %7.1f %7.1f %8.1f %8.1f %8.2f %8.2f %6zu %6.2f\n",
                rows[i].name.c_str(), transfer_label(rows[i]).c_str(), f.spread_db,
                f.speech_spread_db, f.music_spread_db, f.music_over_speech_db,
                f.common.pumping_db, f.music_pumping_db, f.common.settle_louder_s,
                f.common.settle_quieter_s, f.common.above_clip, f.common.delay_ms);
  }
  std::printf("\n");
}

// Every size from 1 to 64, then sizes about 2 % apart, and the clients'
// sizes; every size from 1 to 8192 with AGC_BENCH_SWEEP=full (none: no
// sweep).
std::vector<uint32_t> sweep_sizes() {
  // Only "full" matters here; main handles "none" before calling sweep(), and any other value
  // gives the thinned list.
  const char *setting = std::getenv("AGC_BENCH_SWEEP");
  const bool full = setting != nullptr && std::strcmp(setting, "full") == 0;
  std::vector<uint32_t> sizes;
  for (uint32_t n = 1; n <= kLargestTransfer; ++n) {
    // Taking the small sizes first also keeps n - 1 at 64 or more in the logarithm below, which
    // could not take the 0 that n = 1 would give.
    if (full || n <= 64) {
      sizes.push_back(n);
      continue;
    }
    // Keeps n when the whole part of its base-1.02 logarithm differs from that of n - 1. For 64,
    // 65 and 66 the logarithms are about 210.0, 210.8 and 211.6, so 65 is dropped and 66 is kept.
    const double step = std::floor(std::log(n) / std::log(1.02));
    const bool on_grid = std::floor(std::log(n - 1) / std::log(1.02)) != step;
    // A single condition, so a size that is both on the grid and in the list is added once and the
    // sizes stay in ascending order.
    if (on_grid || n == 441 || n == kSweepReference || n == 1024 || n == 2048 ||
        n == 4096 || n == 4800 || n == 6000 || n == kLargestTransfer) {
      sizes.push_back(n);
    }
  }
  return sizes;
}

void sweep(const std::vector<Row> &rows, const MicrophoneJob &microphone,
           const PlaybackJob &playback, const std::string &out) {
  const std::vector<uint32_t> sizes = sweep_sizes();
  FILE *file = open_output(out + "/sweep.csv");
  std::printf(
      "Settling over transfer sizes 1..%u (%zu sizes), against %u frames; the\n"
      "microphone rows on the microphone's turns, the others on the played turns.\n"
      "Target: within 5 %% of the times at %u frames.\n\n"
      "%-28s %8s %8s  %-24s %-24s %s\n", kLargestTransfer, sizes.size(),
      kSweepReference, kSweepReference, "", "+30 dB s", "-30 dB s",
      "+30 dB: range, % of 480", "-30 dB: range, % of 480",
      "output against 480 frames");
  std::fprintf(file, "frames");
  // Outer index: the swept row, in step with `swept`. Inner index: the size, in step with `sizes`.
  // The file is written the other way round, one line per size, so its data lines wait until every
  // row has been swept.
  std::vector<std::vector<SweepPoint>> results;
  std::vector<const Row *> swept;
  for (const Row &row : rows) {
    // A plugin block has one row per transfer size, and the sweep replaces that size anyway, so
    // the row with the first size stands for the block.
    if (!row.is_plugin || row.transfer_frames != kTransferSizes.front()) continue;
    // An exact match on the job flags: a row that serves both jobs is swept on the microphone's
    // turns.
    const Signal &turns = row.jobs == kPlayback ? playback.turns : microphone.turns;
    results.push_back(sweep_transfer_sizes(row, turns, sizes, kSweepReference));
    // Points into the caller's vector, which must not change while the sweep runs.
    swept.push_back(&row);
    std::fprintf(file, " \"%s, +30 dB\" \"%s, -30 dB\" \"%s, strays\"",
                 row.name.c_str(), row.name.c_str(), row.name.c_str());
  }
  std::fprintf(file, "\n");
  for (size_t s = 0; s < sizes.size(); ++s) {
    std::fprintf(file, "%u", sizes[s]);
    for (const auto &points : results) {
      std::fprintf(file, " %.3f %.3f %.3g", points[s].louder_s, points[s].quieter_s,
                   points[s].largest_difference);
    }
    std::fprintf(file, "\n");
  }
  std::fclose(file);
  for (size_t r = 0; r < swept.size(); ++r) {
    const std::vector<SweepPoint> &points = results[r];
    // Filled from the point at kSweepReference. The percentages below divide by its times, so
    // these must not be zero.
    SweepPoint reference{};
    for (const SweepPoint &p : points) {
      if (p.frames == kSweepReference) reference = p;
    }
    double up_low = INFINITY, up_high = -INFINITY, down_low = INFINITY, down_high = -INFINITY;
    double difference = 0.0;
    for (const SweepPoint &p : points) {
      difference = std::max(difference, p.largest_difference);
      up_low = std::min(up_low, p.louder_s);
      up_high = std::max(up_high, p.louder_s);
      down_low = std::min(down_low, p.quieter_s);
      down_high = std::max(down_high, p.quieter_s);
    }
    char up[64], down[64];
    // With 0.400 s at the reference, a range of 0.390 to 0.410 s prints as "0.390-0.410,
    // -2.5..+2.5 %".
    std::snprintf(up, sizeof up, "%.3f-%.3f, %+.1f..%+.1f %%", up_low, up_high,
                  100.0 * (up_low / reference.louder_s - 1.0),
                  100.0 * (up_high / reference.louder_s - 1.0));
    std::snprintf(down, sizeof down, "%.3f-%.3f, %+.1f..%+.1f %%", down_low, down_high,
                  100.0 * (down_low / reference.quieter_s - 1.0),
                  100.0 * (down_high / reference.quieter_s - 1.0));
    char strays[48];
    // Exactly zero means that no sample differed at any size, and it has no logarithm. Otherwise
    // the largest difference is given relative to full scale: 0.001 prints as -60.0 dBFS.
    if (difference == 0.0) {
      std::snprintf(strays, sizeof strays, "the same samples");
    } else {
      std::snprintf(strays, sizeof strays, "strays by up to %.1f dBFS",
                    20.0 * std::log10(difference));
    }
    std::printf("%-28s %8.3f %8.3f  %-24s %-24s %s\n", swept[r]->name.c_str(),
                reference.louder_s, reference.quieter_s, up, down, strays);
  }
  std::printf("\n");
}

// The plot's curves of the rows at the plot's transfer size.
template <typename Figures>
void write_curves(const std::string &path, const char *what,
                  const std::vector<Row> &rows, const std::vector<Figures> &figures) {
  FILE *file = open_output(path);
  // Every row ran the same job, so the first row's input peaks serve as the x values for all. At
  // least one row is needed.
  const PlotCurves &first = figures.front().plot;
  // Only the microphone job fills over_room_db; for playback it is empty and the extra column is
  // left out of both the heading and the data.
  const bool rooms = !first.over_room_db.empty();
  std::fprintf(file, "# input peak dBFS,%s then per row: %s (dBFS)\npeak%s",
               rooms ? " speech over the room dB," : "", what, rooms ? " over_room" : "");
  std::vector<size_t> plotted;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].is_plugin && rows[i].transfer_frames != kPlotTransfer) continue;
    plotted.push_back(i);
    // The name is written twice because each row has two columns, first_db and second_db.
    std::fprintf(file, " %s %s", quoted(rows[i]).c_str(), quoted(rows[i]).c_str());
  }
  std::fprintf(file, "\n");
  // Each plotted row must hold at least as many levels as the first row has peaks, since the lists
  // are indexed together unchecked.
  for (size_t t = 0; t < first.peak_db.size(); ++t) {
    std::fprintf(file, "%.0f", first.peak_db[t]);
    if (rooms) std::fprintf(file, " %.1f", first.over_room_db[t]);
    for (size_t i : plotted) {
      std::fprintf(file, " %.2f %.2f", figures[i].plot.first_db[t],
                   figures[i].plot.second_db[t]);
    }
    std::fprintf(file, "\n");
  }
  std::fclose(file);
}

// Every talker's figures, for whoever tunes against them.
void write_talkers(const std::vector<Row> &rows,
                   const std::vector<MicrophoneFigures> &figures,
                   const MicrophoneJob &job, const std::string &out) {
  // Unlike the curves, this lists the plugin rows at every transfer size. Fields are written
  // unquoted, so a comma in a row's or talker's name would shift the columns.
  FILE *file = open_output(out + "/talkers.csv");
  std::fprintf(file, "row,transfer,talker,over_room_db,speech_out_dbfs,pause_rise_db\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t t = 0; t < job.talkers.size(); ++t) {
      std::fprintf(file, "%s,%s,%s,%.1f,%.2f,%.2f\n", rows[i].name.c_str(),
                   transfer_label(rows[i]).c_str(), job.talkers[t].name.c_str(),
                   job.talkers[t].over_room_db, figures[i].talker_level_db[t],
                   figures[i].talker_pause_rise_db[t]);
    }
  }
  std::fclose(file);
}

// Level and gain against time of one talker in a noisy room, per row.
void write_trace(const std::vector<Row> &rows,
                 const std::vector<std::vector<float>> &utterances,
                 const std::string &out) {
  // A signal of its own, not one of the job's talkers, so the trace can use a different room level
  // from the plot's.
  const Signal talker = make_talker_in_room(utterances, -40.0, true, kTraceRoomDb);
  std::vector<WindowTrace> traces;
  std::vector<size_t> plotted;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!(rows[i].jobs & kMicrophone)) continue;
    if (rows[i].is_plugin && rows[i].transfer_frames != kPlotTransfer) continue;
    plotted.push_back(i);
    // Each row is run twice: once to find its delay on this talker, then again with that delay for
    // the trace.
    const uint32_t delay = delay_frames(run_signal(rows[i], talker, 0).run);
    traces.push_back(window_trace(run_signal(rows[i], talker, delay).run));
  }
  FILE *file = open_output(out + "/pauses.csv");
  std::fprintf(file, "# %s: time_s input_dbfs, then per row output_dbfs gain_db\ntime input",
               talker.name.c_str());
  for (size_t i : plotted) std::fprintf(file, " %s %s", quoted(rows[i]).c_str(), quoted(rows[i]).c_str());
  std::fprintf(file, "\n");
  // The input column comes from the first trace alone, so there must be at least one. Windows are
  // 10 ms apart: w = 250 is written as 2.50 s.
  for (size_t w = 0; w < traces.front().input_db.size(); ++w) {
    std::fprintf(file, "%.2f %.2f", w / 100.0, traces.front().input_db[w]);
    for (const WindowTrace &t : traces) std::fprintf(file, " %.2f %.2f", t.output_db[w], t.gain_db[w]);
    std::fprintf(file, "\n");
  }
  std::fclose(file);
}

// A score of how far a row misses the job's targets, each miss in units of
// its target: what the search minimises.
double microphone_miss(const MicrophoneFigures &f) {
  // A target that is met adds nothing, so 0 means all are met and a better figure can't offset a
  // miss. A spread of 3 dB, a pause rise of 1.5 dB and 0.75 s to settle after the louder step add
  // 0.5 each, 1.5 in all. Clipping and delay are not scored.
  return std::max(0.0, f.spread_db - 2.0) / 2.0 + std::max(0.0, f.pause_rise_db - 1.0) +
         std::max(0.0, f.common.pumping_db - 1.0) +
         std::max(0.0, f.common.settle_louder_s - 0.5) / 0.5 +
         std::max(0.0, f.common.settle_quieter_s - 0.5) / 0.5;
}

// Same scheme with the playback targets: a spread of 3.0 dB adds 1.0. Music pumping and settling
// after the louder step are left out of the score.
double playback_miss(const PlaybackFigures &f) {
  return std::max(0.0, f.spread_db - 1.5) / 1.5 +
         std::max(0.0, f.common.pumping_db - 0.7) / 0.7 +
         std::max(0.0, f.common.settle_quieter_s - 2.0) / 2.0;
}

// Prints every setting in grid order with its two scores and leaves the choice to the reader; no
// files are written.
void search(const MicrophoneJob &microphone, const PlaybackJob &playback) {
  const std::vector<Row> rows = peer_search_rows();
  std::printf("%-44s %8s %8s %8s %8s %8s | %8s %8s %8s %8s\n", "microphone / playback",
              "spread", "pause", "pumping", "settle-", "miss", "spread", "pumping",
              "settle-", "miss");
  for (const Row &row : rows) {
    const MicrophoneFigures m = measure_microphone(row, microphone);
    const PlaybackFigures p = measure_playback(row, playback);
    std::printf("%-44s %8.1f %8.1f %8.1f %8.2f %8.2f | %8.1f %8.1f %8.2f %8.2f\n",
                row.name.c_str(), m.spread_db, m.pause_rise_db, m.common.pumping_db,
                m.common.settle_quieter_s, microphone_miss(m), p.spread_db,
                p.common.pumping_db, p.common.settle_quieter_s, playback_miss(p));
    // Shows each line as soon as its measurements are done, even when the output goes to a pipe or
    // file.
    std::fflush(stdout);
  }
}

}  // namespace
}  // namespace agc_bench

int main(int argc, char **argv) {
  using namespace agc_bench;
  const bool searching = argc > 1 && std::strcmp(argv[1], "--search") == 0;
  // Index of SPEECH_FOLDER; the other arguments are counted from here, so the option shifts them
  // all by one.
  const int first = searching ? 2 : 1;
  // All three arguments are required with --search too, although that run uses only the speech
  // folder.
  if (argc - first < 3) {
    std::fprintf(stderr,
                 "usage: %s [--search] SPEECH_FOLDER OUT_FOLDER ROWS.conf [EXAMPLE.conf...]\n",
                 argv[0]);
    return 2;
  }
  const std::vector<std::vector<float>> utterances = load_utterances(argv[first]);
  const std::string out = argv[first + 1];
  const MicrophoneJob microphone = make_microphone_job(utterances);
  const PlaybackJob playback = make_playback_job(utterances);
  if (searching) {
    search(microphone, playback);
    return 0;
  }

  std::vector<Row> rows;
  for (int a = first + 2; a < argc; ++a) {
    // The flag is false for ROWS.conf, the first file, and true for the examples after it.
    for (const PluginBlock &block : plugin_blocks(argv[a], a > first + 2)) {
      for (Row &row : plugin_rows(block, kTransferSizes)) rows.push_back(std::move(row));
    }
  }
  for (Row &row : peer_rows()) rows.push_back(std::move(row));

  // The jobs are bit flags, so a row that has both is copied into both lists and measured once for
  // each job.
  std::vector<Row> microphone_rows, playback_rows;
  for (const Row &row : rows) {
    if (row.jobs & kMicrophone) microphone_rows.push_back(row);
    if (row.jobs & kPlayback) playback_rows.push_back(row);
  }
  std::vector<MicrophoneFigures> microphone_figures;
  // Rows are measured one after another; the parallel work is inside each measurement.
  for (const Row &row : microphone_rows) {
    microphone_figures.push_back(measure_microphone(row, microphone));
  }
  print_microphone(microphone_rows, microphone_figures);
  // Puts the first table out before the playback measurements start.
  std::fflush(stdout);
  std::vector<PlaybackFigures> playback_figures;
  for (const Row &row : playback_rows) {
    playback_figures.push_back(measure_playback(row, playback));
  }
  print_playback(playback_rows, playback_figures);
  std::fflush(stdout);
  write_curves(out + "/microphone.csv", "speech out, pauses out", microphone_rows,
               microphone_figures);
  write_curves(out + "/playback.csv", "speech out, music out", playback_rows,
               playback_figures);
  write_talkers(microphone_rows, microphone_figures, microphone, out);
  write_trace(microphone_rows, utterances, out);
  // Unset means the thinned sweep runs; only "none" skips it.
  const char *sweeping = std::getenv("AGC_BENCH_SWEEP");
  if (sweeping == nullptr || std::strcmp(sweeping, "none") != 0) {
    // Gets the full list rather than a job's, since sweep() picks its own rows and the signal for
    // each.
    sweep(rows, microphone, playback, out);
  }
  return 0;
}
