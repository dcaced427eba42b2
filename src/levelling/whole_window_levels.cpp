// SPDX-License-Identifier: BSD-3-Clause
#include "levelling/whole_window_levels.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "agc/level_measurement.h"
#include "agc/truncated_square_root.h"
#include "exact_arithmetic/unpacked_arithmetic.h"

bool agc::levelling::bracket_mean_squares(const int16_t *samples,
                                          uint32_t frames, uint16_t channels,
                                          const stream &levelling,
                                          double *mean_squares,
                                          uint32_t &peak) {
  if (frames > agc::exact::unpacked::kMaxDivisor) return false;
  double low = 0.0, high = 0.0;
  uint32_t largest = 0;
  for (uint16_t channel = 0; channel < channels; ++channel) {
    const agc::channel_squares squares =
        agc::squares_of(samples + channel, frames, channels);
    const double mean =
        static_cast<double>(squares.sum) / static_cast<double>(frames);
    mean_squares[channel] = mean * (1.0 - 0x1p-40);
    low = std::max(low, mean_squares[channel]);
    high = std::max(high, mean * (1.0 + 0x1p-40));
    largest = std::max({largest, agc::magnitude(squares.high),
                        agc::magnitude(squares.low)});
  }
  const auto power_bits = [&](double mean_square) {
    return std::bit_cast<uint32_t>(completed_window_power(
        levelling.settings, levelling.state, mean_square, frames));
  };
  if (power_bits(low) != power_bits(high) ||
      agc::truncated_square_root(low) != agc::truncated_square_root(high))
    return false;
  peak = largest;
  return true;
}
