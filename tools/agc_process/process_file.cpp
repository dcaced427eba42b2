// SPDX-License-Identifier: BSD-3-Clause
#include "process_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "agc_chain.h"
#include "gain_plot.h"
#include "output_target.h"
#include "progress.h"
#include "signal_levels.h"
#include "sound_file.h"
#include "temporary_file.h"
#include "tuning/parameter_vocabulary.h"
#include "window_trace.h"

namespace agc_process {

namespace {

// Takes one run from the input to the finished output. The input, the target and the need for
// gnuplot are checked first; then each period is read, processed and written to the target's
// scratch file, while levels and, if wanted, trace rows are gathered. After the loop the sound
// file is closed and committed, and only then are the trace, the plot and the reports made from
// what was gathered. Failures return through fail, and the local objects clean up on the way out.
constexpr double kSummaryFloorDb = -200.0;

// Returns 1 so that callers can report and leave in one statement; parse_command_line uses 2 for a
// bad parameter value.
int fail(const std::string &message) {
  std::fprintf(stderr, "agc_process: %s\n", message.c_str());
  return 1;
}

// The period aplay picks for a stream into ALSA's file plugin: a quarter
// of its 500 ms buffer.
uint32_t default_period_frames(uint32_t rate) { return rate / 8; }

// "-" as the input: standard input, copied into `file` first, since most
// containers cannot be read from a pipe (libsndfile needs to seek).
bool copy_standard_input(TemporaryFile &file) {
  if (!file.ok()) return false;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    // A short write means that the copy is incomplete, so it counts as a failure.
    if (std::fwrite(buffer, 1, got, file.stream()) != got) return false;
  }
  // fread returns 0 both at the end of the input and on an error, and ferror tells them apart. The
  // copy is closed here because it is opened again by its path.
  return std::ferror(stdin) == 0 && file.close();
}

void print_levels(std::FILE *report, const char *what,
                  const SignalLevels &levels, uint32_t max_amplitude) {
  std::fprintf(report, "%s peak %7.2f dBFS, RMS %7.2f dBFS\n", what,
              to_dbfs(levels.peak(), max_amplitude, kSummaryFloorDb),
              to_dbfs(levels.rms(), max_amplitude, kSummaryFloorDb));
}

// The file is closed even after a failed write, and the result of fclose counts, since buffered
// text may fail to reach the disk only then. An incomplete trace is removed.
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
  const bool from_standard_input = options.input == "-";
  const std::string input_name =
      from_standard_input ? "standard input" : options.input;
  // Declared out here so that the temporary copy lives as long as the input is being read. It
  // stays null for a named file.
  std::unique_ptr<TemporaryFile> input_copy;
  if (from_standard_input) {
    input_copy = std::make_unique<TemporaryFile>(".input");
    if (!copy_standard_input(*input_copy)) {
      return fail("standard input: cannot copy it into a temporary file");
    }
  }
  InputFile input = open_input(
      from_standard_input ? input_copy->path() : options.input, input_name);
  if (!input.error.empty()) return fail(input.error);
  const StreamFormat &format = input.format;

  // Declared before `output`, so on an early return the sound file is destroyed first and the
  // target removes its scratch file afterwards.
  OutputTarget target(options.output);
  if (!target.error().empty()) return fail(target.error());
  if (!options.plot_path.empty() && !gnuplot_available()) {
    return fail("--plot needs gnuplot, which is not installed (Debian: "
                "apt-get install gnuplot-nox)");
  }
  // With the sound on standard output, the reports go to standard error.
  std::FILE *reports = target.is_standard_output() ? stderr : stdout;

  // The user's name is passed along because the scratch file's own name ends in .partial and so
  // does not show the file type.
  OutputFile output = open_output(target.scratch_path(), options.output, format);
  if (!output.error.empty()) return fail(output.error);

  // 0 stands for no --period. An eighth of a second is 6000 frames at 48000 Hz and, rounded down,
  // 5512 at 44100 Hz.
  const uint32_t period = options.period_frames != 0
                              ? options.period_frames
                              : default_period_frames(format.rate);
  // One side is widened first so that the product is not worked out in 32 bits. 6000 stereo frames
  // need 12000 samples.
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
  // Without a trace or a plot the observer stays empty, so process_period skips measuring peaks
  // and no rows pile up in memory.
  if (observe) {
    // `rows` is captured by reference and outlives the observer's use in the loop. The frame
    // number becomes seconds: 480 at 48000 Hz gives 0.01.
    observer = [&rows, rate = format.rate](uint64_t first_frame,
                                           const agc_window_report &report,
                                           uint32_t output_peak) {
      rows.push_back({static_cast<double>(first_frame) / rate, report,
                      output_peak});
    };
  }

  SignalLevels input_levels;
  SignalLevels output_levels;
  Progress progress(input_name, format.frames, !options.quiet);
  int64_t frames_done = 0;
  for (;;) {
    const int64_t frames = read_frames(input.handle.get(), format,
                                       in_samples.data(), period);
    // Both the end of the file and a read error end the loop; sf_error tells them apart below. The
    // last period may be short, so the calls that follow use the count read, not `period`.
    if (frames <= 0) break;
    const size_t count = static_cast<size_t>(frames) * format.channels;
    input_levels.add(in_samples.data(), count, format.bits_per_sample);
    chain.process_period(in_samples.data(), out_samples.data(),
                         static_cast<uint32_t>(frames), observer);
    output_levels.add(out_samples.data(), count, format.bits_per_sample);
    // Fewer frames written than asked is a failure. The progress line is ended first so that the
    // message starts on a line of its own.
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
  // Checked before the commit, so that a read error partway does not put a cut-off file in place
  // of the user's.
  if (sf_error(input.handle.get()) != SF_ERR_NO_ERROR) {
    return fail(input_name + ": read failed (" +
                sf_strerror(input.handle.get()) + ")");
  }
  // release() gives up ownership, so the handle is not closed a second time on return. Closing
  // must come before the commit, because libsndfile may still have data and header fields to
  // write.
  if (sf_close(output.handle.release()) != 0) {
    return fail(options.output + ": cannot complete the file");
  }
  if (!target.commit()) return fail(target.error());

  const uint32_t max_amplitude = chain.max_amplitude();
  if (!options.trace_path.empty() && !write_trace(options.trace_path, rows)) {
    return fail(options.trace_path + ": cannot write the trace");
  }
  if (!options.plot_path.empty()) {
    // The title is the file name without its folders, or "standard input".
    const std::string plot_error =
        draw_gain_plot(options.plot_path,
                       from_standard_input
                           ? input_name
                           : std::filesystem::path(options.input).filename().string(),
                       rows, max_amplitude);
    if (!plot_error.empty()) return fail(options.plot_path + ": " + plot_error);
  }
  if (!options.quiet) {
    print_levels(reports, "input ", input_levels, max_amplitude);
    print_levels(reports, "output", output_levels, max_amplitude);
  }
  // Does not depend on --quiet, so the lines can be printed alone.
  if (options.print_pcm_keys) {
    char lines[512];
    agc::tuning::format_pcm_block_lines(options.parameters, lines,
                                        sizeof lines);
    std::fputs(lines, reports);
  }
  return 0;
}

}  // namespace agc_process
