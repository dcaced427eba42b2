// SPDX-License-Identifier: BSD-3-Clause
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cstdio>
#include <sstream>

#include "tuning/parameter_vocabulary.h"

namespace agc_process {

namespace {

// Turns the command line into an Options value. Plain options are bound straight to its fields,
// while the AGC parameters are first collected as text and converted after parsing by the tuning
// code, which then checks them together. The defaults shown in the help come from that code too,
// by formatting the parameters as PCM-block lines and reading the values back. A status is
// returned when the program should stop, and nothing when it should go on.
constexpr const char *kDescription =
    "Runs a sound file through the agc_alsa_plugin processing: the 60 Hz "
    "high-pass filter, then the automatic gain control, one period at a "
    "time, exactly as the plugin does with its switch on.  With the default "
    "parameters the output is bit-identical to what the plugin writes for "
    "the same stream and period size.\n\n"
    "Input: WAV, FLAC, AIFF and the other files libsndfile reads, with "
    "signed 16-bit, 24-bit or 32-bit integer samples at any rate from 8000 to "
    "192000 Hz, any number of channels.  The output has the input's sample "
    "format; its file type follows its extension (.wav, .flac, ...; .raw "
    "writes bare little-endian samples, as ALSA's file plugin does); "
    "without one (-, /dev/null) it is the input's.";

constexpr const char *kFooter =
    "\nExamples:\n"
    "  agc_process speech.wav speech-agc.wav\n"
    "  agc_process --trace gain.csv --plot gain.png speech.wav out.wav\n"
    "  agc_process --target-level -18 --above-target-time 1 in.wav out.wav\n"
    "  agc_process --threshold -45 --pcm-keys in.wav out.wav\n"
    "  agc_process speech.wav - | aplay\n"
    "\nThe trace has one line per 10 ms analysis window: time_s, the "
    "window's peak, RMS and the level the gain was stepped against (sample "
    "magnitudes), gain_mode (0 below target, 1 above target, 2 settled, 3 "
    "below threshold), the linear gain, and the output peak.";

}  // namespace

// Options that are not given keep the values `options` came in with. Parsing comes first, then the
// conversion of each given parameter, then the check of the whole set.
std::optional<int> parse_command_line(int argc, char **argv,
                                      Options &options) {
  CLI::App app{kDescription, "agc_process"};
  app.footer(kFooter);
  app.get_formatter()->column_width(34);
  app.set_version_flag("--version", "agc_process " AGC_VERSION,
                       "Print the version and exit");

  app.add_option("input", options.input,
                 "Sound file to process; - reads standard input")
      ->required();
  app.add_option("output", options.output,
                 "Sound file to write, only when processing succeeds: a "
                 "file is replaced whole (a symbolic link's file, the link "
                 "stays); a FIFO or a character device such as /dev/null "
                 "gets the complete file written into it; - writes "
                 "standard output (the reports then go to standard error)")
      ->required();
  // The range starts at 1, so a period of 0 cannot be asked for and keeps its meaning of "not
  // given". The upper end is 4194304 frames.
  app.add_option("-p,--period", options.period_frames,
                 "Frames handed to the processing at a time, as the "
                 "plugin's transfer gets them from a stream (analysis "
                 "windows restart at every period, but for the speech-aware "
                 "levelling's).  Default: an eighth of "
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

  app.add_flag("--pcm-keys", options.print_pcm_keys,
               "After processing, print the lines that give the plugin's "
               "PCM block the AGC parameters of this run, to paste into "
               "asound.conf");

  // The parameters are read and checked by the code that reads them from
  // the plugin's PCM block, so that both accept the same values.
  const std::string tuning = "AGC parameters (defaults: the plugin's)";
  // CLI11 keeps a reference to each word and fills it during parse, so the array must stay in
  // place until then. `given` stays null for a parameter that has no option.
  std::array<std::string, agc::tuning::kParameterCount> words;
  std::array<CLI::Option *, agc::tuning::kParameterCount> given{};
  // Every key's default, the levelling's included.
  char defaults[1024];
  // A copy, so that turning the levelling on changes only the defaults shown and not the
  // parameters of the run.
  agc::parameters shown = options.parameters;
  shown.levelling = true;
  agc::tuning::format_pcm_block_lines(shown, defaults, sizeof defaults);
  std::istringstream default_lines(defaults);
  for (size_t i = 0; i < agc::tuning::kParameterCount; ++i) {
    const agc::tuning::parameter_spec &spec = agc::tuning::kParameterSpecs[i];
    // Skipped before anything is read from default_lines, so a parameter without an option uses up
    // no line. The formatted lines must therefore hold one key and value for each remaining
    // parameter, in the order of kParameterSpecs; otherwise the help would show a default beside
    // the wrong option.
    if (spec.option == nullptr) continue;  // the plugin's own
    std::string key, value;
    // The key is read only to step over it; the value is what the help shows.
    default_lines >> key >> value;
    const char *unit = spec.unit == agc::tuning::parameter_unit::kSeconds ? "S"
                       : spec.unit == agc::tuning::parameter_unit::kDbfs  ? "DBFS"
                                                                          : "DB";
    // default_str sets only the text in the help. The word itself stays empty unless the option is
    // given.
    given[i] = app.add_option(spec.option, words[i], spec.help)
                   ->group(tuning)
                   ->type_name(unit)
                   ->default_str(value);
  }

  try {
    // CLI11 also throws for --help and --version. app.exit prints the text or the error and gives
    // 0 for those two, non-zero for a usage error.
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    return app.exit(error);
  }
  char message[agc::tuning::kMessageSize];
  for (size_t i = 0; i < agc::tuning::kParameterCount; ++i) {
    const agc::tuning::parameter_spec &spec = agc::tuning::kParameterSpecs[i];
    // The null test must come first, because given[i] is null when the parameter has no option. A
    // count of 0 leaves the present value alone instead of converting an empty word.
    if (spec.option == nullptr || given[i]->count() == 0) continue;
    if (!agc::tuning::set_parameter_from_text(options.parameters, spec,
                                              words[i].c_str(), message)) {
      std::fprintf(stderr, "agc_process: %s: %s\n", spec.option, message);
      return 2;
    }
  }
  // Done once all values are in, so the outcome does not depend on which of them was set first.
  if (!agc::tuning::check_parameters(options.parameters, message)) {
    std::fprintf(stderr, "agc_process: %s\n", message);
    return 2;
  }
  return std::nullopt;
}

}  // namespace agc_process
