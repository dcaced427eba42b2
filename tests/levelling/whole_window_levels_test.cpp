// SPDX-License-Identifier: BSD-3-Clause
// The mean squares that stand in for the recursion's in a piece that
// completes the levelling's window, against the recursion itself: the
// window's power and the piece's RMS level must come out the same to the
// bit, or the bracket must decline.  Random pieces after random earlier
// energy, and pieces built to land the power on the midpoint between two
// floats or the mean square on a whole square, where only the recursion
// can tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "agc/level_measurement.h"
#include "agc/truncated_square_root.h"
#include "chain/processing_chain.h"
#include "levelling/whole_window_levels.h"
#include "support/random_seed.h"

namespace {

// m = x^2 / n + ((n - 1) / n) * m in double precision, one rounding each.
template <typename Sample>
double literal_mean_square(const Sample *samples, uint32_t frames,
                           uint16_t channels) {
  double count = 1.0, mean_square = 0.0;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const double x = samples[std::size_t{frame} * channels];
    mean_square = (x * x) / count + ((count - 1.0) / count) * mean_square;
    count = count + 1.0;
  }
  return mean_square;
}

// Magnitudes alternating between a and b from frame to frame, signs at
// random.
template <typename Sample>
std::vector<Sample> alternating(std::mt19937_64 &random, std::size_t count,
                                uint16_t channels, Sample a, Sample b) {
  std::vector<Sample> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Sample magnitude = (i / channels) % 2 ? b : a;
    samples[i] = random() % 2 ? magnitude : static_cast<Sample>(-magnitude);
  }
  return samples;
}

// 32-bit samples the same, 2^16 times larger.
template <typename Sample>
void expect_the_recursions_levels(std::mt19937_64 &random) {
  constexpr Sample kScale = sizeof(Sample) == 4 ? 65536 : 1;
  agc::parameters parameters;
  parameters.levelling = true;
  int declined_random = 0;
  for (const uint16_t channels : {1, 2}) {
    agc::chain::stream_records records =
        agc::chain::new_stream_records(16000, 8 * sizeof(Sample), channels,
                                       parameters);
    agc::levelling::stream &levelling = *records.levelling;
    const uint32_t window = levelling.settings.window_frames;
    for (int round = 0; round < 4000; ++round) {
      // A whole window, or the rest of one after earlier pieces.
      const bool whole = round % 2 == 0;
      const uint32_t frames =
          whole ? window : 1 + static_cast<uint32_t>(random() % window);
      levelling.state.position = window - frames;
      levelling.state.window_energy =
          whole ? 0.0
                : std::ldexp(static_cast<double>(random() >> 11),
                             static_cast<int>(random() % 40) - 43);
      const std::size_t count = std::size_t{frames} * channels;
      std::vector<Sample> samples(count);
      const int kind = round % 8;
      if (kind == 0 && whole) {
        // Mean squares of 2^24 + 1 and 2^23 + 1/2, midpoints between
        // floats, where the power rounds as the recursion's last bits say.
        samples = round % 16 == 0
                      ? alternating<Sample>(random, count, channels,
                                            4097 * kScale, 4095 * kScale)
                      : alternating<Sample>(random, count, channels,
                                            4096 * kScale, kScale);
      } else if (kind == 1) {
        // A steady magnitude: a mean square of a whole square.
        const auto steady = static_cast<Sample>(random() % (uint64_t{32768} * kScale));
        samples = alternating(random, count, channels, steady, steady);
      } else {
        const int shift = static_cast<int>(random() % (8 * sizeof(Sample)));
        for (Sample &sample : samples)
          sample = static_cast<Sample>(static_cast<Sample>(random()) >> shift);
      }

      std::vector<double> stand_in(channels);
      uint32_t peak = 0;
      const bool bracketed = agc::levelling::bracket_mean_squares(
          samples.data(), frames, channels, levelling, stand_in.data(), peak);
      if (kind == 0 && whole) {
        EXPECT_FALSE(bracketed) << "round " << round;
      }
      if (!bracketed) {
        if (kind >= 2) ++declined_random;
        continue;
      }
      double exact = 0.0, largest = 0.0;
      uint32_t exact_peak = 0;
      for (uint16_t channel = 0; channel < channels; ++channel) {
        const double literal =
            literal_mean_square(samples.data() + channel, frames, channels);
        // The stand-in is the bracket's low end: never above the recursion.
        ASSERT_LE(stand_in[channel], literal) << "round " << round;
        exact = std::max(exact, literal);
        largest = std::max(largest, stand_in[channel]);
      }
      for (const Sample sample : samples)
        exact_peak = std::max(exact_peak, agc::magnitude(sample));
      const auto power = [&](double mean_square) {
        return std::bit_cast<uint32_t>(agc::levelling::completed_window_power(
            levelling.settings, levelling.state, mean_square, frames));
      };
      ASSERT_EQ(power(largest), power(exact)) << "round " << round;
      ASSERT_EQ(agc::truncated_square_root(largest),
                agc::truncated_square_root(exact))
          << "round " << round;
      ASSERT_EQ(peak, exact_peak) << "round " << round;
    }
    agc::chain::free_stream_records(records);
  }
  // The bracket is far narrower than a power's steps: of some 6000 random
  // pieces it declines few (a wider one would cost the recursion), most of
  // them short ones whose mean square is a whole square (one frame's is).
  EXPECT_LT(declined_random, 150);
}

TEST(WholeWindowLevels, GiveTheRecursionsPowerAndLevelOrDecline) {
  std::mt19937_64 random(agc::test::random_seed());
  expect_the_recursions_levels<int16_t>(random);
  expect_the_recursions_levels<int32_t>(random);
}

}  // namespace
