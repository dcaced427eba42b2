// SPDX-License-Identifier: BSD-3-Clause
#include "levelling/whole_window_levels.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "agc/level_measurement.h"
#include "agc/truncated_square_root.h"
#include "exact_arithmetic/unpacked_arithmetic.h"

namespace {

// The sums as doubles: 16-bit samples' exactly, 32-bit ones' rounded,
// which the bracket's margin takes in.
double sum_of(const agc::channel_squares &squares) {
  return static_cast<double>(squares.sum);
}

// The 128-bit sum comes in two 64-bit halves, so the upper one counts in units of 2^64: sum_high 1
// and sum_low 0 give 2^64.
double sum_of(const agc::wide_channel_squares &squares) {
  return static_cast<double>(squares.sum_high) * 0x1p64 +
         static_cast<double>(squares.sum_low);
}

// Both sample widths share this body; only the overload of sum_of differs. When the bracket fails
// after the loop, mean_squares has already been overwritten while peak has not, so a caller that
// gets false must fill in both itself.
template <typename Sample>
bool bracket(const Sample *samples, uint32_t frames, uint16_t channels,
             const agc::levelling::stream &levelling, double *mean_squares,
             uint32_t &peak) {
  if (frames > agc::exact::unpacked::kMaxDivisor) return false;
  double low = 0.0, high = 0.0;
  uint32_t largest = 0;
  for (uint16_t channel = 0; channel < channels; ++channel) {
    // Samples are interleaved, so a channel starts at its own index and advances by the channel
    // count.
    const auto squares = agc::squares_of(samples + channel, frames, channels);
    const double mean = sum_of(squares) / static_cast<double>(frames);
    // The lows are what the caller receives, so the maximum level_piece later takes over
    // mean_squares is exactly the `low` tested below.
    mean_squares[channel] = mean * (1.0 - 0x1p-40);
    low = std::max(low, mean_squares[channel]);
    high = std::max(high, mean * (1.0 + 0x1p-40));
    largest = std::max({largest, agc::magnitude(squares.high),
                        agc::magnitude(squares.low)});
  }
  // completed_window_power uses the same helpers as level_piece and decide, so its rounding
  // matches theirs, and it leaves the state unchanged. Comparing bit patterns demands the
  // identical float.
  const auto power_bits = [&](double mean_square) {
    return std::bit_cast<uint32_t>(agc::levelling::completed_window_power(
        levelling.settings, levelling.state, mean_square, frames));
  };
  // The root is only an out-argument here; level_piece takes the RMS from mean_squares itself.
  uint32_t root = 0;
  if (power_bits(low) != power_bits(high) ||
      !agc::truncated_square_root_between(low, high, root))
    return false;
  peak = largest;
  return true;
}

}  // namespace

bool agc::levelling::bracket_mean_squares(const int16_t *samples,
                                          uint32_t frames, uint16_t channels,
                                          const stream &levelling,
                                          double *mean_squares,
                                          uint32_t &peak) {
  return bracket(samples, frames, channels, levelling, mean_squares, peak);
}

bool agc::levelling::bracket_mean_squares(const int32_t *samples,
                                          uint32_t frames, uint16_t channels,
                                          const stream &levelling,
                                          double *mean_squares,
                                          uint32_t &peak) {
  return bracket(samples, frames, channels, levelling, mean_squares, peak);
}
