#include "command_line.h"

#include <CLI/CLI.hpp>

namespace agc_process {

namespace {

constexpr const char *kDescription =
    "Runs a sound file through the agc_alsa_plugin processing: the 60 Hz "
    "high-pass filter, then the automatic gain control, one period at a "
    "time, exactly as the plugin does with its switch on.  With the default "
    "parameters the output is bit-identical to what the plugin writes for "
    "the same stream and period size.\n\n"
    "Input: WAV, FLAC, AIFF and the other files libsndfile reads, with "
    "signed 16-bit or 32-bit integer samples at 48000, 44100, 32000, 16000 "
    "or 8000 Hz, any number of channels.  The output has the input's sample "
    "format; its file type follows its extension (.wav, .flac, ...; .raw "
    "writes bare little-endian samples, as ALSA's file plugin does).";

constexpr const char *kFooter =
    "\nExamples:\n"
    "  agc_process speech.wav speech-agc.wav\n"
    "  agc_process --trace gain.csv --plot gain.png speech.wav out.wav\n"
    "  agc_process --target-level -18 --above-target-time 1 in.wav out.wav\n"
    "\nThe trace has one line per 10 ms analysis window: time_s, the "
    "window's peak, RMS and the level the gain was stepped against (sample "
    "magnitudes), gain_mode (0 below target, 1 above target, 2 settled, 3 "
    "below threshold), the linear gain, and the output peak.";

}  // namespace

std::optional<int> parse_command_line(int argc, char **argv,
                                      Options &options) {
  CLI::App app{kDescription, "agc_process"};
  app.footer(kFooter);
  app.get_formatter()->column_width(34);

  app.add_option("input", options.input, "Sound file to process")
      ->required();
  app.add_option("output", options.output,
                 "Sound file to write; written only when processing succeeds")
      ->required();
  app.add_option("-p,--period", options.period_frames,
                 "Frames handed to the processing at a time, as the "
                 "plugin's transfer gets them from a stream (analysis "
                 "windows restart at every period).  Default: an eighth of "
                 "a second (6000 frames at 48000 Hz), the period aplay "
                 "chooses when the plugin writes to a file")
      ->check(CLI::Range(1u, 1u << 22));
  app.add_option("--trace", options.trace_path,
                 "Write what the gain control did in each analysis window "
                 "to this CSV file");
  app.add_option("--plot", options.plot_path,
                 "Draw input level, output level and gain against time into "
                 "this PNG file (SVG for a .svg name); needs gnuplot");
  app.add_flag("-q,--quiet", options.quiet,
               "Print neither progress nor the level summary");

  agc::parameters &p = options.parameters;
  const std::string tuning = "AGC parameters (defaults: the plugin's)";
  app.add_option("--target-level", p.target_level_db,
                 "Output peak level the gain steers towards, dBFS")
      ->group(tuning)->capture_default_str()->check(CLI::Range(-120, 0));
  app.add_option("--threshold", p.threshold_db,
                 "Window peaks below this level count as silence, dBFS")
      ->group(tuning)->capture_default_str()->check(CLI::Range(-120, 0));
  app.add_option("--clip-level", p.clip_level_db,
                 "No output sample goes above this level, dBFS")
      ->group(tuning)->capture_default_str()->check(CLI::Range(-120, 0));
  app.add_option("--max-gain", p.max_gain_db,
                 "Largest gain, dB (only the integer part of the linear "
                 "factor counts: 6 dB gives 1)")
      ->group(tuning)->capture_default_str()->check(CLI::Range(0u, 120u));
  app.add_option("--above-target-time", p.above_target_seconds,
                 "Seconds over which the gain falls while peaks are above "
                 "the target")
      ->group(tuning)->capture_default_str()->check(CLI::Range(0.01f, 3600.0f));
  app.add_option("--below-target-time", p.below_target_seconds,
                 "Seconds over which the gain rises while peaks are below "
                 "the target")
      ->group(tuning)->capture_default_str()->check(CLI::Range(0.01f, 3600.0f));
  app.add_option("--below-threshold-time", p.below_threshold_seconds,
                 "Seconds over which the gain returns to 1 in silence")
      ->group(tuning)->capture_default_str()->check(CLI::Range(0.01f, 3600.0f));
  app.add_option("--dynamic-range", p.dynamic_range_db,
                 "Raise the target by up to this much as the input level "
                 "rises from the threshold to full scale, dB (0: off)")
      ->group(tuning)->capture_default_str()->check(CLI::Range(-60, 60));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    return app.exit(error);
  }
  if (p.dynamic_range_db != 0 && p.threshold_db == 0) {
    std::fprintf(stderr,
                 "agc_process: --dynamic-range needs a --threshold below "
                 "0 dBFS\n");
    return 2;
  }
  return std::nullopt;
}

}  // namespace agc_process
