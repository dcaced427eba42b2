// SPDX-License-Identifier: BSD-3-Clause
/* The behaviour benchmark: the plugin (default parameters at S16 and S32,
 * and the capture example's) and the peers' AGCs on the same synthesised
 * speech, in 10 ms blocks at 48 kHz mono; prints one table of what a user
 * hears, and writes the level and gain trace of a pause-heavy noisy case
 * for a plot.
 *
 *   behaviour_bench SPEECH_FOLDER [PLOT_DATA.csv] */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "behaviour_metrics.h"
#include "behaviour_signals.h"
#include "contender.h"
#include "pcm_agc_alsa_plugin/parameter_keys.h"
#include "tuned_plugin_stream.h"

namespace agc_bench {

namespace {

constexpr const char *kCaptureExample = AGC_BENCH_CAPTURE_EXAMPLE;
constexpr double kSettledAfterSeconds = 2.0;  // level and modulation from here
constexpr double kClipLevelDb = -1.0;         // the plugin's default
constexpr double kUsualTalkerDb = -40.0;      // the second spread from here
constexpr const char *kPlotCase = "pink noise at -60 dBFS";

struct Row {
  std::string name;
  uint16_t bits;
  std::function<std::unique_ptr<Stream>(const StreamFormat &)> open;
};

// The parameters the capture example's PCM block sets, read from the file
// as the plugin reads them from its block.
agc::parameters capture_example_parameters() {
  agc::parameters parameters;
  char message[agc::tuning::kMessageSize];
  if (!pcm_agc_alsa_plugin_parameters_in_file(
          kCaptureExample, "pcm.agc_capture.slave.pcm", parameters, message)) {
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
  }
  return parameters;
}

std::vector<Row> make_rows() {
  std::vector<Row> rows;
  const auto plugin = [](const agc::parameters &p) {
    return [p](const StreamFormat &format) { return open_tuned_plugin(format, p); };
  };
  rows.push_back({"plugin, defaults, S16", 16, plugin(agc::parameters{})});
  rows.push_back({"plugin, defaults, S32", 32, plugin(agc::parameters{})});
  rows.push_back({"plugin, capture example, S32", 32,
                  plugin(capture_example_parameters())});
  std::vector<const Contender *> peers;
  for (const Contender &c : contenders()) {
    if (c.is_peer) peers.push_back(&c);
  }
  std::sort(peers.begin(), peers.end(),
            [](const Contender *a, const Contender *b) { return a->order < b->order; });
  for (const Contender *c : peers) rows.push_back({c->name, 16, c->open});
  return rows;
}

// The largest magnitude the plugin lets through at its default clip level,
// computed as it computes it, and at 32 bits one step of single precision
// more: the clipping guard works on single-precision products, and 2^31
// less 1 dB is not one of them.
int64_t clip_amplitude(uint16_t bits) {
  const double full = std::pow(2.0, bits) * 0.5 - 1.0;
  const int64_t clip = static_cast<int64_t>(full * std::pow(10.0, kClipLevelDb / 20.0));
  return bits == 16 ? clip : clip + 128;
}

struct Processed {
  Run run;
  size_t above_clip = 0;
};

// Runs `signal` through a new stream of `row` in 10 ms blocks; the output
// is moved `delay_frames` earlier, so that the metrics compare each window
// with what the contender made of it.
template <typename Sample>
Processed process(Stream &stream, const Signal &signal, uint16_t bits,
                  uint32_t delay_frames) {
  const double full = bits == 16 ? 32768.0 : 2147483648.0;
  const double largest = full - 1.0;
  const size_t frames =
      (signal.samples.size() + kWindowFrames - 1) / kWindowFrames * kWindowFrames;
  std::vector<Sample> input(frames, 0);
  for (size_t i = 0; i < signal.samples.size(); ++i) {
    const double value = std::round(static_cast<double>(signal.samples[i]) * largest);
    input[i] = static_cast<Sample>(std::clamp(value, -full, largest));
  }
  std::vector<Sample> output(frames, 0), block(kWindowFrames);
  for (size_t at = 0; at < frames; at += kWindowFrames) {
    std::copy_n(input.begin() + at, kWindowFrames, block.begin());
    stream.process(block.data(), output.data() + at, kWindowFrames);
  }
  Processed result;
  result.run.signal = &signal;
  result.run.input.resize(frames);
  result.run.output.assign(frames, 0.0f);
  const int64_t clip = clip_amplitude(bits);
  for (size_t i = 0; i < frames; ++i) {
    result.run.input[i] = static_cast<float>(input[i] / full);
    if (i >= delay_frames) {
      result.run.output[i - delay_frames] = static_cast<float>(output[i] / full);
    }
    if (std::llabs(static_cast<int64_t>(output[i])) > clip) ++result.above_clip;
  }
  return result;
}

Processed run_signal(const Row &row, const Signal &signal, uint32_t delay_frames) {
  const StreamFormat format{"behaviour", kBehaviourRate, 1, row.bits};
  std::unique_ptr<Stream> stream = row.open(format);
  return row.bits == 16
             ? process<int16_t>(*stream, signal, row.bits, delay_frames)
             : process<int32_t>(*stream, signal, row.bits, delay_frames);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle]
                                 : (values[middle - 1] + values[middle]) / 2.0;
}

struct RowResult {
  double spread_all_db = 0, spread_usual_db = 0;
  double settle_louder_s = 0, settle_quieter_s = 0;
  double pause_rise_db = 0, modulation_25_db = 0, modulation_50_db = 0;
  double delay_ms = 0;
  size_t above_clip = 0;
  WindowTrace plot;
};

const Signal &sweep_at(const SignalSet &signals, double peak_db) {
  for (const Signal &signal : signals.level_sweep) {
    if (signal.input_peak_db == peak_db) return signal;
  }
  std::fprintf(stderr, "no speech at %.0f dBFS\n", peak_db);
  std::exit(1);
}

RowResult measure(const Row &row, const SignalSet &signals) {
  RowResult r;
  const uint32_t delay =
      delay_frames(run_signal(row, sweep_at(signals, -25), 0).run);
  r.delay_ms = delay * 1000.0 / kBehaviourRate;

  struct Range {
    double loudest = -1e9, quietest = 1e9;
    void add(double level) {
      loudest = std::max(loudest, level);
      quietest = std::min(quietest, level);
    }
  } all, usual;
  for (const Signal &signal : signals.level_sweep) {
    const Processed p = run_signal(row, signal, delay);
    r.above_clip += p.above_clip;
    const double level = speech_level_db(p.run, kSettledAfterSeconds);
    all.add(level);
    if (signal.input_peak_db >= kUsualTalkerDb) usual.add(level);
    if (signal.input_peak_db == -25) {
      r.modulation_25_db = gain_modulation_db(p.run, kSettledAfterSeconds);
    }
    if (signal.input_peak_db == -50) {
      r.modulation_50_db = gain_modulation_db(p.run, kSettledAfterSeconds);
    }
  }
  r.spread_all_db = all.loudest - all.quietest;
  r.spread_usual_db = usual.loudest - usual.quietest;

  std::vector<double> louder, quieter;
  for (const Signal &signal : signals.level_jumps) {
    const Processed p = run_signal(row, signal, delay);
    r.above_clip += p.above_clip;
    const std::vector<double> seconds = settling_seconds(p.run);
    for (size_t c = 0; c < seconds.size(); ++c) {
      (signal.level_changes[c].change_db > 0 ? louder : quieter).push_back(seconds[c]);
    }
  }
  r.settle_louder_s = median(louder);
  r.settle_quieter_s = median(quieter);

  r.pause_rise_db = -1e9;
  for (const Signal &signal : signals.noise_floors) {
    const Processed p = run_signal(row, signal, delay);
    r.above_clip += p.above_clip;
    r.pause_rise_db = std::max(r.pause_rise_db, pause_rise_db(p.run));
    if (signal.name == kPlotCase) r.plot = window_trace(p.run);
  }

  r.above_clip += run_signal(row, signals.slam, delay).above_clip;
  return r;
}

void print_table(const std::vector<Row> &rows, const std::vector<RowResult> &results) {
  std::printf(
      "Behaviour on synthesised speech, 48 kHz mono, 10 ms blocks\n\n"
      "                               level spread   settle after   pause  gain modulation  above  added\n"
      "                              -60..-5 -40..-5  +30 dB -30 dB   rise  at -25  at -50   clip  delay\n"
      "                                   dB      dB       s      s     dB      dB      dB  samples   ms\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    const RowResult &r = results[i];
    std::printf("  %-28s %5.1f  %6.1f  %6.2f %6.2f %6.1f  %6.1f  %6.1f %6zu %6.2f\n",
                rows[i].name.c_str(), r.spread_all_db, r.spread_usual_db,
                r.settle_louder_s, r.settle_quieter_s, r.pause_rise_db,
                r.modulation_25_db, r.modulation_50_db, r.above_clip, r.delay_ms);
  }
}

void write_plot_data(const char *path, const std::vector<Row> &rows,
                     const std::vector<RowResult> &results) {
  FILE *file = std::fopen(path, "w");
  if (file == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  std::fprintf(file, "# %s: time_s input_dbfs", kPlotCase);
  for (const Row &row : rows) std::fprintf(file, " \"%s\" output_dbfs gain_db", row.name.c_str());
  std::fprintf(file, "\n");
  const WindowTrace &first = results.front().plot;
  for (size_t w = 0; w < first.input_db.size(); ++w) {
    std::fprintf(file, "%.2f %.2f", w / 100.0, first.input_db[w]);
    for (const RowResult &r : results) {
      std::fprintf(file, " %.2f %.2f", r.plot.output_db[w], r.plot.gain_db[w]);
    }
    std::fprintf(file, "\n");
  }
  std::fclose(file);
}

}  // namespace
}  // namespace agc_bench

int main(int argc, char **argv) {
  using namespace agc_bench;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s SPEECH_FOLDER [PLOT_DATA.csv]\n", argv[0]);
    return 2;
  }
  const SignalSet signals = make_signals(load_utterances(argv[1]));
  const std::vector<Row> rows = make_rows();
  std::vector<RowResult> results;
  for (const Row &row : rows) results.push_back(measure(row, signals));
  print_table(rows, results);
  if (argc == 3) write_plot_data(argv[2], rows, results);
  return 0;
}
