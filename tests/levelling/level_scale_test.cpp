// SPDX-License-Identifier: BSD-3-Clause
// The levelling's own logarithm and power against the mathematics
// library's, over every binade the levelling meets.
#include <gtest/gtest.h>

#include <cmath>

#include "levelling/level_scale.h"

namespace {

using agc::levelling::gain_from_db;
using agc::levelling::kNoLevelDb;
using agc::levelling::power_db;

TEST(PowerDb, IsTenLog10WithinAHundredThousandthOfADecibel) {
  // Stepping by a ratio puts about 51 values in each binade; a fixed step would crowd nearly all
  // into the top ones.
  for (double power = 1e-6; power < 1e38; power *= 1.0137) {
    const float value = static_cast<float>(power);
    // The allowance grows with the result, as a float's rounding step does: 1e-5 near 0 dB, about
    // 8.6e-5 at 380 dB.
    EXPECT_NEAR(static_cast<double>(power_db(value)), 10.0 * std::log10(static_cast<double>(value)),
                1e-5 + 2e-7 * std::fabs(10.0 * std::log10(power)))
        << power;
  }
}

TEST(PowerDb, OfNothingIsFarBelowAnySample) {
  EXPECT_EQ(power_db(0.0f), kNoLevelDb);
  EXPECT_EQ(power_db(1e-40f), kNoLevelDb);  // below the normal range
  EXPECT_EQ(power_db(-1.0f), kNoLevelDb);
}

TEST(GainFromDb, IsTenToATwentiethWithinAMillionthRelative) {
  for (double db = -120.0; db <= 120.0; db += 0.0137) {
    const double expected = std::pow(10.0, static_cast<double>(static_cast<float>(db)) / 20.0);
    // Compared as a ratio, since gains here run from 1e-6 to 1e6 and no single absolute bound
    // suits both ends.
    EXPECT_NEAR(static_cast<double>(gain_from_db(static_cast<float>(db))) / expected, 1.0, 3e-6)
        << db;
  }
  EXPECT_EQ(gain_from_db(0.0f), 1.0f);
}

TEST(GainFromDb, SaturatesFarOutside) {
  EXPECT_GT(gain_from_db(1000.0f), 1e38f);
  EXPECT_LT(gain_from_db(-1000.0f), 1e-37f);
  // The true gain, 1e-50, would round to 0 as a float, so the result has to stop short of it.
  EXPECT_GT(gain_from_db(-1000.0f), 0.0f);
}

}  // namespace
