// SPDX-License-Identifier: BSD-3-Clause
// Runs the high-pass filter and the gain control over long generated streams
// and prints a digest of everything they produce, one line per stream, then
// one of the fixed-point helpers, then the speech-aware levelling's.  Every
// build, on every CPU, must print the same lines: with --expect FILE it
// compares its lines with FILE (the committed
// tests/digest/expected/stream_digest.txt, or another build's output) and
// fails on any difference.  Lines of FILE that start with '#' are
// comments.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "agc/agc.h"
#include "agc/agc_parameters.h"
#include "chain/twenty_four_bit_samples.h"
#include "filter/filter.h"
#include "fixed_point_digest.h"
#include "fnv1a.h"
#include "levelling_digest.h"
#include "test_signal.h"

namespace {

// One row of the test table. The seed drives both the generated signal and, through a second
// generator, the random period sizes, so a row fully determines its stream.
struct Stream {
  std::uint32_t rate;
  std::uint16_t bits_per_sample;
  std::uint16_t channels;
  std::uint32_t seconds;
  bool random_periods;  // sizes 1..period_frames, else all period_frames
  std::uint32_t period_frames;
  std::int32_t dynamic_range_db;
  std::uint64_t seed;
};

constexpr Stream streams[] = {
    {48000, 16, 2, 8, false, 1024, 0, 1},
    {48000, 32, 2, 8, true, 2000, 0, 2},
    {44100, 16, 1, 8, false, 441, 0, 3},  // one analysis window
    {44100, 32, 6, 4, true, 5000, 0, 4},
    {32000, 16, 3, 3, true, 7, 0, 5},  // periods far shorter than a window
    {32000, 32, 2, 5, false, 961, 0, 6},
    {16000, 16, 2, 8, false, 48000, 0, 7},  // periods of three seconds
    {16000, 32, 1, 8, true, 1600, 0, 8},
    {8000, 16, 1, 12, false, 81, 0, 9},
    {8000, 32, 8, 4, true, 800, 0, 10},
    {48000, 16, 2, 6, true, 3000, 6, 11},
    {44100, 32, 1, 6, false, 256, 10, 12},
    // Rates off the filter's table: its coefficients from the design.
    {11025, 16, 1, 6, true, 500, 0, 13},  // windows of 111 frames
    {96000, 32, 2, 3, false, 960, 0, 14},
    // 24-bit samples (S24_3LE), processed as 32-bit ones: the output is
    // digested as the stream's packed bytes.
    {48000, 24, 2, 6, true, 1500, 0, 15},
};

// The release function is part of the type: integral_constant converts to the function pointer
// when the deleter is called, so no pointer has to be passed at construction.
template <typename T, void (*release)(T *)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(release), release>>;

// The values are converted without clamping, so they must already fit Sample; the caller ensures
// this by generating the signal at the stream's own maximum amplitude.
template <typename Sample>
std::vector<Sample> narrow(const std::vector<std::int32_t> &wide) {
  return std::vector<Sample>(wide.begin(), wide.end());
}

// Text beyond 511 characters is cut off by vsnprintf. The attribute makes the compiler check the
// arguments against the format string, which matters because the PRI macros must match each
// field's width.
__attribute__((format(printf, 1, 2))) std::string format(const char *format_string, ...) {
  char line[512];
  std::va_list arguments;
  va_start(arguments, format_string);
  std::vsnprintf(line, sizeof line, format_string, arguments);
  va_end(arguments);
  return line;
}

// The constructed records: the conversions from decibels and seconds.
std::string describe_records(const pcm_settings &settings,
                             const agc_user_input &input, const agc_state &state,
                             const filter_state &filter) {
  // The hash accepts integers only, so the floats go in as their bit patterns, and a coefficient
  // that differs in its last bit changes the digest.
  Fnv1a coefficients;
  for (int i = 0; i < 3; ++i) {
    coefficients.add(std::bit_cast<std::uint32_t>(filter.numerator[i]));
    coefficients.add(std::bit_cast<std::uint32_t>(filter.denominator[i]));
  }
  // A stream without a dynamic range record prints zeros for both values.
  std::uint32_t slope = 0, offset = 0;
  if (input.dynamic_range != nullptr) {
    slope = std::bit_cast<std::uint32_t>(input.dynamic_range->slope);
    offset = std::bit_cast<std::uint32_t>(input.dynamic_range->offset);
  }
  return format(
      "  records: max %" PRIu32 " target %" PRIu32 " threshold %" PRIu32
      " clip %" PRIu32 " range %08" PRIx32 "/%08" PRIx32 " windows %" PRIu32
      "/%" PRIu32 "/%" PRIu32 " max_gain %" PRIu32 " history %" PRIu32
      " window %" PRIu32 " coefficients %016" PRIx64,
      settings.max_amplitude, input.target_level, input.threshold,
      input.clip_level, slope, offset, input.above_target_windows,
      input.below_target_windows, input.below_threshold_windows, input.max_gain,
      state.num_windows, state.window_length, coefficients.value());
}

// The samples of a 24-bit stream as the plugin processes them, and its
// output as the stream's bytes; other streams are processed as they are.
template <typename Sample>
void to_chain(const Stream &stream, std::vector<Sample> &samples) {
  if (stream.bits_per_sample != 24) return;
  // Appended, not sized first: g++ 12 under ThreadSanitizer takes a
  // vector of a computed size for a write past its end.
  std::vector<unsigned char> packed;
  packed.reserve(samples.size() * 3);
  for (const Sample sample : samples) {
    for (std::size_t byte = 0; byte < 3; ++byte) {
      packed.push_back(static_cast<unsigned char>(
          static_cast<std::uint32_t>(sample) >> (8 * byte)));
    }
  }
  agc::chain::twenty_four_bit::to_chain(samples.data(), packed.data(),
                                        samples.size(), 3);
}

template <typename Sample>
void add_output(const Stream &stream, const std::vector<Sample> &output,
                Fnv1a &digest) {
  if (stream.bits_per_sample != 24) {
    digest.add(output.data(), output.size());
    return;
  }
  std::vector<unsigned char> packed(output.size() * 3);
  agc::chain::twenty_four_bit::to_stream(packed.data(), output.data(),
                                         output.size(), 3);
  digest.add(packed.data(), packed.size());
}

template <typename Sample>
std::vector<std::string> digest_stream(const Stream &stream) {
  const bool twenty_four_bit = stream.bits_per_sample == 24;
  const std::uint16_t chain_bits = twenty_four_bit ? 32 : stream.bits_per_sample;
  Owned<pcm_settings, agc_free_pcm_settings> settings(agc_new_pcm_settings(
      stream.rate, chain_bits, stream.channels));
  agc::parameters parameters;
  parameters.dynamic_range_db = stream.dynamic_range_db;
  Owned<agc_user_input, agc_free_agc_user_input> input(
      agc::new_user_input(parameters, *settings));
  Owned<agc_state, agc_free_agc_state> state(agc_new_agc_state(stream.rate));
  Owned<filter_state, filter_free_filter_state> filter(
      filter_new_filter_state(stream.channels, stream.rate));
  std::vector<std::string> lines{
      format("s%u %" PRIu32 " Hz %u ch, %" PRIu32 " s, %s periods of %" PRIu32
             ", dynamic range %" PRId32 " dB:",
             stream.bits_per_sample, stream.rate, stream.channels,
             stream.seconds, stream.random_periods ? "random" : "fixed",
             stream.period_frames, stream.dynamic_range_db),
      describe_records(*settings, *input, *state, *filter)};

  std::uint32_t frames = stream.rate * stream.seconds;
  std::vector<Sample> samples = narrow<Sample>(make_test_signal(
      stream.seed, stream.rate, stream.channels, frames,
      twenty_four_bit ? 8388607
                      : static_cast<std::int32_t>(settings->max_amplitude)));
  std::vector<Sample> output(samples.size());
  Fnv1a generated;
  generated.add(samples.data(), samples.size());
  to_chain(stream, samples);

  SplitMix64 period_sizes(stream.seed ^ 0x5eed);
  for (std::uint32_t done = 0; done < frames;) {
    std::uint32_t period = stream.random_periods
                               ? static_cast<std::uint32_t>(
                                     period_sizes.between(1, stream.period_frames))
                               : stream.period_frames;
    period = std::min(period, frames - done);
    std::size_t offset = std::size_t{done} * stream.channels;
    filter_add_IIR_filter(samples.data() + offset, filter.get(), period,
                          stream.channels, chain_bits);
    set_automatic_gain(samples.data() + offset, output.data() + offset, period,
                       input.get(), state.get(), settings.get());
    done += period;
  }

  Fnv1a filtered, controlled, final_state;
  filtered.add(samples.data(), samples.size());
  add_output(stream, output, controlled);
  for (std::uint32_t i = 0; i < 3u * stream.channels; ++i) {
    final_state.add(std::bit_cast<std::uint32_t>(filter->previous_inputs[i]));
    final_state.add(std::bit_cast<std::uint32_t>(filter->previous_outputs[i]));
  }
  final_state.add(state->base_peak, state->num_windows);
  final_state.add(state->base_rms, state->num_windows);
  lines.push_back(format(
      "  generated %016" PRIx64 " filtered %016" PRIx64 " output %016" PRIx64
      " state %016" PRIx64 " gain %08" PRIx32 " mode %" PRIu32 "/%" PRIu32
      " filled %" PRIu32,
      generated.value(), filtered.value(), controlled.value(),
      final_state.value(), std::bit_cast<std::uint32_t>(state->gain),
      state->gain_mode, state->gain_mode_steps, state->filled_windows));
  return lines;
}

std::vector<std::string> digest_everything() {
  std::vector<std::string> lines;
  Fnv1a everything;
  auto take = [&](std::vector<std::string> more) {
    for (std::string &line : more) {
      for (char c : line) everything.add(static_cast<unsigned char>(c));
      lines.push_back(std::move(line));
    }
  };
  for (const Stream &stream : streams) {
    take(stream.bits_per_sample == 16 ? digest_stream<std::int16_t>(stream)
                                      : digest_stream<std::int32_t>(stream));
  }
  take(digest_fixed_point());
  // The levelling's lines have their own digest line; the last line stays
  // that of the gain control's defaults and the fixed-point helpers.
  for (std::string &line : digest_levelling()) lines.push_back(std::move(line));
  lines.push_back(format("digest %016" PRIx64, everything.value()));
  return lines;
}

bool read_lines(const char *path, std::vector<std::string> &lines) {
  std::FILE *file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    line[std::strcspn(line, "\n")] = '\0';
    if (line[0] != '#') lines.emplace_back(line);
  }
  std::fclose(file);
  return true;
}

// Prints every line that differs; true when none does.
bool same_lines(const std::vector<std::string> &expected,
                const std::vector<std::string> &actual) {
  // Starting from the sizes makes a missing or extra line count as a difference. The loop runs to
  // the longer list and shows "(none)" for the side that has ended.
  bool same = expected.size() == actual.size();
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const char *want = i < expected.size() ? expected[i].c_str() : "(none)";
    const char *got = i < actual.size() ? actual[i].c_str() : "(none)";
    if (std::strcmp(want, got) != 0) {
      std::printf("line %zu differs\n  expected: %s\n  this build: %s\n", i + 1,
                  want, got);
      same = false;
    }
  }
  return same;
}

}  // namespace

int main(int argc, char **argv) {
  const char *expected_path = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "--expect") == 0) {
    expected_path = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--expect FILE]\n", argv[0]);
    return 2;
  }

  std::vector<std::string> lines = digest_everything();
  for (const std::string &line : lines) std::printf("%s\n", line.c_str());
  if (expected_path == nullptr) return 0;

  std::vector<std::string> expected;
  if (!read_lines(expected_path, expected)) {
    std::fprintf(stderr, "cannot read %s\n", expected_path);
    return 2;
  }
  if (!same_lines(expected, lines)) {
    std::printf(
        "the digest differs from %s (after a reviewed change, "
        "scripts/bless-digests.sh rewrites the committed one)\n",
        expected_path);
    return 1;
  }
  std::printf("identical to %s\n", expected_path);
  return 0;
}
