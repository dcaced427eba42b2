// SPDX-License-Identifier: BSD-3-Clause
// The integer forms of the window's mean square and of the history's
// running average against the floating-point rules they replace, written
// out here: random streams of both sample widths, window lengths up to the
// integer form's table, and the extremes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "level_history.h"
#include "agc/level_measurement.h"
#include "agc/saturating_conversions.h"
#include "agc/truncated_square_root.h"
#include "exact_arithmetic/unpacked_arithmetic.h"
#include "support/random_seed.h"

namespace {

template <typename Sample>
std::vector<Sample> random_samples(std::mt19937_64 &random, std::size_t count) {
  std::vector<Sample> samples(count);
  // Full scale, quiet and near-silent stretches, each at random.
  const int shift = static_cast<int>(random() % (8 * sizeof(Sample)));
  for (Sample &sample : samples) {
    sample = static_cast<Sample>(static_cast<Sample>(random()) >> shift);
  }
  return samples;
}

// m = x^2 / n + ((n - 1) / n) * m in double precision, one rounding each.
template <typename Sample>
double literal_mean_square(const Sample *input, uint32_t first_frame,
                           uint32_t end_frame, uint16_t channels) {
  double count = 1.0;
  double mean_square = 0.0;
  for (uint32_t frame = first_frame; frame < end_frame; ++frame) {
    const double x = static_cast<double>(input[std::size_t{frame} * channels]);
    mean_square = (x * x) / count + ((count - 1.0) / count) * mean_square;
    count = count + 1.0;
  }
  return mean_square;
}

template <typename Sample>
void expect_same_mean_squares(std::mt19937_64 &random) {
  constexpr uint16_t kChannels = 3;
  constexpr uint32_t kLongest = agc::exact::unpacked::kMaxDivisor;
  for (int round = 0; round < 400; ++round) {
    const uint32_t frames =
        round < 2 ? kLongest : 1 + static_cast<uint32_t>(random() % kLongest);
    std::vector<Sample> samples =
        random_samples<Sample>(random, std::size_t{frames} * kChannels);
    if (round == 0) std::fill(samples.begin(), samples.end(), -32768);
    if (round == 1) {
      std::fill(samples.begin(), samples.end(),
                std::numeric_limits<Sample>::min());
    }
    const auto first = round < 2 ? 0 : static_cast<uint32_t>(random() % frames);
    for (uint16_t channel = 0; channel < kChannels; ++channel) {
      const double literal = literal_mean_square(samples.data() + channel,
                                                 first, frames, kChannels);
      const double integer = agc::integer_mean_square(
          samples.data() + channel, first, frames, kChannels);
      ASSERT_EQ(std::bit_cast<uint64_t>(integer),
                std::bit_cast<uint64_t>(literal))
          << "frames " << first << ".." << frames << " round " << round;
    }
  }
}

TEST(IntegerLevels, MeanSquareMatchesTheDoubleRecursion) {
  std::mt19937_64 random(agc::test::random_seed());
  expect_same_mean_squares<int16_t>(random);
  expect_same_mean_squares<int32_t>(random);
}

// Window levels against the rules: the largest magnitude, and the
// largest channel's trunc(sqrt(m)) of the recursion.  Besides random
// windows, windows whose mean square is a whole square (a steady magnitude,
// or 1 and 7 whose squares average 25), which the recursion can leave a
// hair below it, and the same with one sample off by one; magnitudes
// k + a and k - a, whose squares average k^2 + a^2, just above a square
// (for 32-bit samples closer than the recursion's rounding can tell); at
// full scale, up to the integer routines' longest window and beyond it.
template <typename Sample>
void expect_levels_as_the_rules(std::mt19937_64 &random) {
  constexpr Sample kLeast = std::numeric_limits<Sample>::min();
  constexpr Sample kMost = std::numeric_limits<Sample>::max();
  for (int round = 0; round < 3000; ++round) {
    const auto channels = static_cast<uint16_t>(1 + random() % 3);
    const uint32_t frames = round % 5 == 0 ? 480 + random() % 40
                                           : 1 + static_cast<uint32_t>(random() % 520);
    std::vector<Sample> samples =
        random_samples<Sample>(random, std::size_t{frames} * channels);
    const int kind = round % 5;
    if (kind != 0) {
      auto steady = static_cast<Sample>(random() >> (random() % 64));
      if (round % 40 == 1) steady = kLeast;
      if (round % 40 == 6) steady = kMost;
      const auto k = static_cast<Sample>(kMost / 2 + random() % (kMost / 2 - 300));
      const auto a = static_cast<Sample>(1 + random() % 200);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool odd = (i / channels) % 2 != 0;
        Sample magnitude = steady;
        if (kind == 3) magnitude = odd ? 7 : 1;
        if (kind == 4) magnitude = static_cast<Sample>(odd ? k + a : k - a);
        samples[i] = random() % 2 ? magnitude
                                  : static_cast<Sample>(uint32_t{0} - static_cast<uint32_t>(magnitude));
        if (kind == 1 && i < 3 && magnitude == kMost) samples[i] = kLeast;
      }
      if (kind == 2) samples[random() % samples.size()] ^= 1;
    }
    uint32_t peak = 0, rms = 0;
    for (uint16_t channel = 0; channel < channels; ++channel) {
      for (uint32_t frame = 0; frame < frames; ++frame) {
        peak = std::max(peak, agc::magnitude(samples[std::size_t{frame} * channels + channel]));
      }
      rms = std::max(rms, agc::truncate_to_uint32(std::sqrt(literal_mean_square(
                              samples.data() + channel, 0, frames, channels))));
    }
    const uint32_t first = random() % 2 ? 0 : frames;
    std::vector<Sample> offset(std::size_t{first} * channels, 12345);
    offset.insert(offset.end(), samples.begin(), samples.end());
    const agc::window_levels got =
        agc::measure_window(offset.data(), first, first + frames, channels);
    ASSERT_EQ(got.peak, peak) << "round " << round;
    ASSERT_EQ(got.rms, rms) << "round " << round << ", " << frames << " frames";
  }
}

TEST(IntegerLevels, WindowLevelsMatchTheRules) {
  std::mt19937_64 random(agc::test::random_seed());
  expect_levels_as_the_rules<int16_t>(random);
  expect_levels_as_the_rules<int32_t>(random);
}

// Near every square k^2 (a few units in the last place either side, and
// the unit below), in [0, 1), around 2^32, and random doubles of every
// size, besides the values outside the range.
TEST(IntegerLevels, TruncatedSquareRootMatchesTheLibrary) {
  std::mt19937_64 random(agc::test::random_seed());
  std::vector<double> values{0.0, -0.0, -1.0, 0.5, 1.0 - 0x1p-53, 1.0,
                             4294967295.0, 4294967295.5, 4294967296.0,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  for (int round = 0; round < 20000; ++round) {
    const uint64_t k = random() % 2 ? random() % 70000 : random() % 64;
    const double square = static_cast<double>(k * k);
    double near = square;
    for (int step = 0; step < 3; ++step) near = std::nextafter(near, 0.0);
    for (int step = 0; step < 7; ++step, near = std::nextafter(near, 1e300))
      values.push_back(near);
    values.push_back(square - 1.0);
    values.push_back(std::ldexp(static_cast<double>(random() >> 11),
                                static_cast<int>(random() % 100) - 80));
  }
  for (const double x : values) {
    ASSERT_EQ(agc::truncated_square_root(x),
              agc::truncate_to_uint32(std::sqrt(x)))
        << std::hexfloat << x;
  }
}

// a = trunc((i / (i + 1)) * a + e / (i + 1)) in single precision.
uint32_t literal_average_step(uint32_t average, uint32_t entry, uint32_t i) {
  const float kept = (static_cast<float>(i) / static_cast<float>(i + 1)) *
                     static_cast<float>(average);
  const float added = static_cast<float>(entry) / static_cast<float>(i + 1);
  return agc::truncate_to_uint32(kept + added);
}

TEST(IntegerLevels, AverageStepMatchesTheSinglePrecisionForm) {
  std::mt19937_64 random(agc::test::random_seed());
  for (int round = 0; round < 20000; ++round) {
    // Whole histories of entries of one scale, as a window's levels run.
    const int shift = static_cast<int>(random() % 32);
    uint32_t literal = 0, integer = 0;
    for (uint32_t i = 0; i < 100; ++i) {
      const uint32_t entry =
          round == 0 ? UINT32_MAX : static_cast<uint32_t>(random()) >> shift;
      literal = literal_average_step(literal, entry, i);
      integer = agc::integer_average_step(integer, entry, i);
      ASSERT_EQ(integer, literal) << "entry " << i << " round " << round;
    }
    // Any average with any entry at any index.
    const auto average = static_cast<uint32_t>(random()) >> (random() % 32);
    const auto entry = static_cast<uint32_t>(random()) >> shift;
    const auto i = static_cast<uint32_t>(random() % 100);
    ASSERT_EQ(agc::integer_average_step(average, entry, i),
              literal_average_step(average, entry, i))
        << average << " " << entry << " " << i;
  }
}

}  // namespace
