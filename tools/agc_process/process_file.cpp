// SPDX-License-Identifier: BSD-3-Clause
#include "process_file.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "agc_chain.h"
#include "gain_plot.h"
#include "progress.h"
#include "signal_levels.h"
#include "sound_file.h"
#include "tuning/parameter_vocabulary.h"
#include "window_trace.h"

namespace agc_process {

namespace {

constexpr double kSummaryFloorDb = -200.0;

int fail(const std::string &message) {
  std::fprintf(stderr, "agc_process: %s\n", message.c_str());
  return 1;
}

// The period aplay picks for a stream into ALSA's file plugin: a quarter
// of its 500 ms buffer.
uint32_t default_period_frames(uint32_t rate) { return rate / 8; }

// The output is written under a temporary name beside it and renamed when
// complete, so that a failure never leaves a partial file.
class PendingOutput {
 public:
  explicit PendingOutput(const std::string &path)
      : path_(path), partial_path_(path + ".partial") {}
  ~PendingOutput() {
    if (!committed_) std::remove(partial_path_.c_str());
  }
  const std::string &partial_path() const { return partial_path_; }
  bool commit() {
    std::error_code error;
    std::filesystem::rename(partial_path_, path_, error);
    committed_ = !error;
    return committed_;
  }

 private:
  std::string path_;
  std::string partial_path_;
  bool committed_ = false;
};

void print_levels(const char *what, const SignalLevels &levels,
                  uint32_t max_amplitude) {
  std::printf("%s peak %7.2f dBFS, RMS %7.2f dBFS\n", what,
              to_dbfs(levels.peak(), max_amplitude, kSummaryFloorDb),
              to_dbfs(levels.rms(), max_amplitude, kSummaryFloorDb));
}

bool write_trace(const std::string &path, const std::vector<TraceRow> &rows) {
  std::FILE *file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = write_trace_csv(file, rows);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) std::remove(path.c_str());
  return written && closed;
}

}  // namespace

int process_file(const Options &options) {
  InputFile input = open_input(options.input);
  if (!input.error.empty()) return fail(input.error);
  const StreamFormat &format = input.format;

  std::error_code error;
  if (std::filesystem::is_directory(options.output, error)) {
    return fail(options.output + ": is a directory");
  }
  if (!options.plot_path.empty() && !gnuplot_available()) {
    return fail("--plot needs gnuplot, which is not installed (Debian: "
                "apt-get install gnuplot-nox)");
  }

  PendingOutput pending(options.output);
  OutputFile output =
      open_output(pending.partial_path(), options.output, format);
  if (!output.error.empty()) return fail(output.error);

  const uint32_t period = options.period_frames != 0
                              ? options.period_frames
                              : default_period_frames(format.rate);
  const size_t period_samples = static_cast<size_t>(period) * format.channels;
  // int32_t storage holds either width; 16-bit samples use its first half.
  std::vector<int32_t> in_samples(period_samples);
  std::vector<int32_t> out_samples(period_samples);

  AgcChain chain(format.rate, format.bits_per_sample, format.channels,
                 options.parameters);
  const bool observe = !options.trace_path.empty() ||
                       !options.plot_path.empty();
  std::vector<TraceRow> rows;
  WindowObserver observer;
  if (observe) {
    observer = [&rows, rate = format.rate](uint64_t first_frame,
                                           const agc_window_report &report,
                                           uint32_t output_peak) {
      rows.push_back({static_cast<double>(first_frame) / rate, report,
                      output_peak});
    };
  }

  SignalLevels input_levels;
  SignalLevels output_levels;
  Progress progress(options.input, format.frames, !options.quiet);
  int64_t frames_done = 0;
  for (;;) {
    const int64_t frames = read_frames(input.handle.get(), format,
                                       in_samples.data(), period);
    if (frames <= 0) break;
    const size_t count = static_cast<size_t>(frames) * format.channels;
    input_levels.add(in_samples.data(), count, format.bits_per_sample);
    chain.process_period(in_samples.data(), out_samples.data(),
                         static_cast<uint32_t>(frames), observer);
    output_levels.add(out_samples.data(), count, format.bits_per_sample);
    if (write_frames(output.handle.get(), format, out_samples.data(),
                     frames) != frames) {
      progress.finish();
      return fail(options.output + ": write failed (" +
                  sf_strerror(output.handle.get()) + ")");
    }
    frames_done += frames;
    progress.update(frames_done);
  }
  progress.finish();
  if (sf_error(input.handle.get()) != SF_ERR_NO_ERROR) {
    return fail(options.input + ": read failed (" +
                sf_strerror(input.handle.get()) + ")");
  }
  if (sf_close(output.handle.release()) != 0 || !pending.commit()) {
    return fail(options.output + ": cannot complete the file");
  }

  const uint32_t max_amplitude = chain.max_amplitude();
  if (!options.trace_path.empty() && !write_trace(options.trace_path, rows)) {
    return fail(options.trace_path + ": cannot write the trace");
  }
  if (!options.plot_path.empty()) {
    const std::string plot_error =
        draw_gain_plot(options.plot_path,
                       std::filesystem::path(options.input).filename().string(),
                       rows, max_amplitude);
    if (!plot_error.empty()) return fail(options.plot_path + ": " + plot_error);
  }
  if (!options.quiet) {
    print_levels("input ", input_levels, max_amplitude);
    print_levels("output", output_levels, max_amplitude);
  }
  if (options.print_pcm_keys) {
    char lines[512];
    agc::tuning::format_pcm_block_lines(options.parameters, lines,
                                        sizeof lines);
    std::fputs(lines, stdout);
  }
  return 0;
}

}  // namespace agc_process
