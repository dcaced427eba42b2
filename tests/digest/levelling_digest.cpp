// SPDX-License-Identifier: BSD-3-Clause
#include "levelling_digest.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "chain/processing_chain.h"
#include "fnv1a.h"
#include "test_signal.h"

namespace {

struct Stream {
  std::uint32_t rate;
  std::uint16_t bits_per_sample;
  std::uint16_t channels;
  std::uint32_t seconds;
  std::uint32_t longest_period;  // periods of random sizes 1..longest
  // Converted to unsigned when it goes into the parameters, so it must not be negative; the table
  // uses 9 to 60.
  std::int32_t max_gain_db;
  // Seeds both the signal and the period sizes, so a row gives the same input cut in the same
  // places on each run.
  std::uint64_t seed;
};

// Rates, widths and channel counts of every kind; periods from single
// frames to several windows, so that windows run on across them.
constexpr Stream streams[] = {
    {48000, 32, 2, 8, 2000, 60, 21},
    {44100, 16, 1, 8, 7, 60, 22},
    {32000, 32, 3, 5, 8192, 9, 23},
    {16000, 16, 2, 8, 480, 60, 24},
    {8000, 32, 1, 12, 100, 30, 25},
};

// Declared apart from its definition because GCC takes the format attribute only on a declaration;
// with it the compiler checks the arguments against the format.
std::string line(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char *format, ...) {
  // vsnprintf cuts anything past 511 characters, and the lost tail would be missing from the
  // digest too.
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// Sample must be as wide as bits_per_sample says, since the chain is given the buffers as they
// are; digest_levelling makes that choice.
template <typename Sample>
std::vector<std::string> digest_stream(const Stream &stream) {
  agc::parameters parameters;
  parameters.levelling = true;
  parameters.max_gain_db = static_cast<std::uint32_t>(stream.max_gain_db);
  agc::chain::stream_records records = agc::chain::new_stream_records(
      stream.rate, stream.bits_per_sample, stream.channels, parameters);
  agc::chain::staging_area staging = agc::chain::new_staging_area(records);
  // Fits 32 bits with room to spare: the largest row is 48000 * 8 = 384000 frames.
  const std::uint32_t frames = stream.rate * stream.seconds;
  const std::vector<std::int32_t> wide = make_test_signal(
      stream.seed, stream.rate, stream.channels, frames,
      static_cast<std::int32_t>(records.pcm_settings->max_amplitude));
  const std::vector<Sample> input(wide.begin(), wide.end());
  std::vector<Sample> output(input.size());

  SplitMix64 period_sizes(stream.seed ^ 0x5eed);
  for (std::uint32_t done = 0; done < frames;) {
    // Cut to the frames left, so that the last period ends exactly at the stream's end.
    const auto period = std::min(
        static_cast<std::uint32_t>(period_sizes.between(1, stream.longest_period)),
        frames - done);
    // The transfer's cut into pieces of at most a window.
    for (std::uint32_t at = done; at < done + period;) {
      // Pieces start afresh with each period: with windows of 480 frames, a period of 1000 goes in
      // as 480, 480 and 40.
      const std::uint32_t piece =
          std::min(staging.window_frames, done + period - at);
      // Samples are interleaved, so frame 100 of a three-channel stream starts at sample 300.
      const std::size_t offset = std::size_t{at} * stream.channels;
      agc::chain::process_window(records, staging, input.data() + offset,
                                 output.data() + offset, piece);
      at += piece;
    }
    done += period;
  }

  // A reference into the records, so all reads of it must come before they are freed below.
  const agc::levelling::state &state = records.levelling->state;
  Fnv1a controlled, floors;
  controlled.add(output.data(), output.size());
  // Floats are digested by their bits, so even a difference in the last place shows.
  for (float floor : state.floor_db) floors.add(std::bit_cast<std::uint32_t>(floor));
  std::vector<std::string> lines{
      line("levelling s%u %" PRIu32 " Hz %u ch, %" PRIu32
           " s, periods of 1 to %" PRIu32 ", max_gain %" PRId32 " dB:",
           stream.bits_per_sample, stream.rate, stream.channels,
           stream.seconds, stream.longest_period, stream.max_gain_db),
      line("  output %016" PRIx64 " floors %016" PRIx64 " loudness %08" PRIx32
           " gain %08" PRIx32 "/%08" PRIx32 " position %" PRIu32,
           controlled.value(), floors.value(),
           std::bit_cast<std::uint32_t>(state.loudness_power),
           std::bit_cast<std::uint32_t>(state.gain_db),
           std::bit_cast<std::uint32_t>(state.gain), state.position)};
  agc::chain::free_staging_area(staging);
  agc::chain::free_stream_records(records);
  return lines;
}

}  // namespace

std::vector<std::string> digest_levelling() {
  std::vector<std::string> lines;
  Fnv1a everything;
  for (const Stream &stream : streams) {
    for (std::string &text : stream.bits_per_sample == 16
                                 ? digest_stream<std::int16_t>(stream)
                                 : digest_stream<std::int32_t>(stream)) {
      // Hashed before the move below, which may leave the text empty.
      for (char c : text) everything.add(static_cast<unsigned char>(c));
      lines.push_back(std::move(text));
    }
  }
  lines.push_back(line("levelling digest %016" PRIx64, everything.value()));
  return lines;
}
