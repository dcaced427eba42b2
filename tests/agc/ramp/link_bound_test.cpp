// SPDX-License-Identifier: BSD-3-Clause
// A link of a sequence of cuts decided by its bound against the division
// it stands for, with the increments and quotients put next to the
// rounding boundaries.
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "ramp/cut_sequence.h"
#include "ramp/link_bound.h"
#include "exact_arithmetic/exact_arithmetic.h"

namespace {

namespace ramp = agc::ramp;

bool divided_link(float gain, int32_t entry, float end_gain, uint32_t frames) {
  return ramp::continues_sequence(
      agc::exact::add(gain, (end_gain - gain) / static_cast<float>(frames)),
      entry);
}

float moved(float value, int places) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(value) + places);
}

TEST(LinkBound, TheBoundDecidesAsTheDivision) {
  std::mt19937 random(9);
  int bounded = 0, links = 0, breaks = 0;
  for (int round = 0; round < 100000; ++round) {
    const float gain = std::ldexp(
        std::uniform_real_distribution<float>(1.0f, 2.0f)(random),
        static_cast<int>(random() % 40) - 10);
    // The next frame's entry near the gain, above or below it, or a power
    // of two from it give or take a few places (up to four times the gain
    // above it), where the increment can be a power of two, whose float
    // below lies in the binade beneath.
    float entry_gain =
        gain * std::uniform_real_distribution<float>(0.7f, 1.05f)(random);
    if (round % 4 == 0) {
      const float binade = std::bit_cast<float>(std::bit_cast<uint32_t>(gain) & 0xFF800000u);
      const float step = std::ldexp(binade, 2 - static_cast<int>(random() % 14));
      entry_gain = moved(round % 8 == 0 ? gain + step : gain - step,
                         static_cast<int>(random() % 5) - 2);
    }
    const auto entry = std::bit_cast<int32_t>(entry_gain);
    // A few frames left now and then, where a quotient is a float next to
    // the increment.
    const uint32_t frames = 1 + random() % (random() % 4 == 0 ? 4 : 480);
    const ramp::link_bound bound = ramp::link_bound_for(gain, entry);
    if (bound.state != ramp::link_bound::kBounded) continue;
    // An end gain whose quotient lies a few places from the bound, or
    // anywhere.
    float end_gain;
    if (random() % 4 == 0) {
      end_gain = gain * std::uniform_real_distribution<float>(0.0f, 2.0f)(random);
    } else {
      const double bound_value =
          std::ldexp(static_cast<double>(bound.mantissa), bound.exponent) *
          ((bound.flags & ramp::link_bound::kNegative) ? -1.0 : 1.0);
      const auto v = static_cast<float>(bound_value * frames);
      end_gain = agc::exact::add(
          moved(v, static_cast<int>(random() % 9) - 4), gain);
    }
    const float v = end_gain - gain;
    const uint32_t v_exponent = ramp::exponent_bits(v);
    if (v_exponent < 1 || v_exponent > 200) continue;
    ++bounded;
    const bool expected = divided_link(gain, entry, end_gain, frames);
    (expected ? links : breaks) += 1;
    ASSERT_EQ(ramp::reaches_bound(bound, v, frames), expected)
        << "gain " << gain << " entry " << entry_gain << " end " << end_gain
        << " frames " << frames;
  }
  // The bound served most rounds, and both ways.
  EXPECT_GT(bounded, 50000);
  EXPECT_GT(links, 5000);
  EXPECT_GT(breaks, 5000);
}

TEST(LinkBound, IncrementsThatAreNotModerateNormalsAreLeftToTheDivision) {
  // An entry far below the gain, a gap beyond the exact sums; a gain that
  // is no positive normal number.
  EXPECT_EQ(ramp::link_bound_for(1.0f, std::bit_cast<int32_t>(1e-9f)).state,
            ramp::link_bound::kDivide);
  EXPECT_EQ(ramp::link_bound_for(0.0f, std::bit_cast<int32_t>(1.0f)).state,
            ramp::link_bound::kDivide);
  EXPECT_EQ(ramp::link_bound_for(-1.0f, std::bit_cast<int32_t>(1.0f)).state,
            ramp::link_bound::kDivide);
  EXPECT_EQ(ramp::link_bound_for(1.0f, std::bit_cast<int32_t>(0.9f)).state,
            ramp::link_bound::kBounded);
}

}  // namespace
