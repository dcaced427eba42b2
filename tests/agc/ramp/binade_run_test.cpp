// SPDX-License-Identifier: BSD-3-Clause
// Runs of gains within a binade against the serial additions they stand
// for: across the binades' edges up and down, with ties, subnormal and zero
// increments, negative, zero, huge and non-finite gains.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "ramp/binade_run.h"
#include "exact_arithmetic/exact_arithmetic.h"

namespace {

namespace ramp = agc::ramp;

// Every gain a run predicts within its reach is the gain the serial
// additions give; where the run is not valid, a tie or a gain outside the
// positive normal numbers must be the reason.
void expect_run_matches_serial(float gain, float increment, uint32_t frames,
                               const char *what, bool expect_runs = true) {
  float serial = gain;
  uint32_t frame = 0;
  uint32_t predicted = 0;
  while (frame < frames) {
    const ramp::linear_run run = ramp::linear_run_from(serial, increment);
    if (!run.valid) {
      serial = agc::exact::add(serial, increment);
      ++frame;
      continue;
    }
    uint32_t reach = 0;
    while (frame + reach < frames &&
           ramp::run_holds(run, ramp::run_bits_after(run, reach + 1)))
      ++reach;
    float along = serial;
    for (uint32_t i = 1; i <= reach; ++i) {
      along = agc::exact::add(along, increment);
      ASSERT_EQ(ramp::run_bits_after(run, i), std::bit_cast<uint32_t>(along))
          << what << ": frame " << frame + i << " from " << serial;
    }
    predicted += reach;
    serial = along;
    frame += reach;
    if (frame < frames) {  // across the binade's edge one at a time
      serial = agc::exact::add(serial, increment);
      ++frame;
    }
  }
  if (expect_runs) {
    EXPECT_GT(predicted, 0u) << what;
  }
}

TEST(BinadeRun, PredictsTheSerialSumAcrossBinades) {
  struct Case {
    const char *what;
    float gain, increment;
    uint32_t frames;
  };
  const Case cases[] = {
      {"falling from the gain ceiling", 1000.0f, -2.07f, 480},
      {"falling through many binades", 1000.0f, -999.0f / 480.0f, 480},
      {"rising across powers of two", 0.9f, 0.013f, 480},
      {"rising from a power of two", 1.0f, 1.0f / 3.0f, 480},
      {"falling onto a power of two", 2.0f, -1.0f / 64.0f, 200},
      // 1 + u - 1.4 u lies below 1, where the last place is u / 2.
      {"falling to just below a power of two", 1.0f + 3 * 0x1p-23f,
       -1.4f * 0x1p-23f, 20},
      {"rising to just above the top of a binade", 2.0f - 3 * 0x1p-23f,
       1.4f * 0x1p-23f, 20},
      {"one place per frame", 1.0f, 0x1p-23f, 480},
      {"just above a half place", 1.0f, 0x1p-24f * 1.0000001f, 480},
      {"below a half place: constant", 1.0f, 0x1p-25f, 480},
      {"falling from a power of two by less than a place", 4.0f, -0x1p-22f,
       480},
      {"a subnormal increment", 1.0f, 0x1p-140f, 480},
      {"a zero increment", 3.0f, 0.0f, 480},
      {"a negative zero increment", 3.0f, -0.0f, 480},
      {"huge gains", 3e37f, 1e36f, 200},
      {"up to the largest float", 3.3e38f, 1e36f, 20},
      {"from the smallest normal", 0x1p-126f, 0x1p-130f, 480},
      {"falling into subnormals", 0x1p-120f, -0x1p-128f, 480},
      {"falling through zero", 0.5f, -0.01f, 200},
  };
  for (const Case &c : cases)
    expect_run_matches_serial(c.gain, c.increment, c.frames, c.what);
}

TEST(BinadeRun, RandomIncrementsMatchTheSerialSum) {
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    const float gain = std::ldexp(
        std::uniform_real_distribution<float>(1.0f, 2.0f)(random),
        static_cast<int>(random() % 24) - 8);
    // Increments with few significant bits are often ties.
    float increment = std::ldexp(static_cast<float>(random() % 64),
                                 static_cast<int>(random() % 30) - 36);
    if (random() % 2) increment = -increment;
    if (random() % 3 == 0)
      increment = std::uniform_real_distribution<float>(-3.0f, 3.0f)(random);
    expect_run_matches_serial(gain, increment, 480, "random", false);
  }
}

TEST(BinadeRun, TiesAndGainsOutsideThePositiveNormalsAreNotRuns) {
  // 1.5 half places of 1.0: the sum rounds by the parity of the gain.
  EXPECT_FALSE(ramp::linear_run_from(1.0f, 0x1p-24f * 3.0f).valid);
  EXPECT_FALSE(ramp::linear_run_from(1.0f, 0x1p-24f).valid);
  EXPECT_TRUE(ramp::linear_run_from(1.0f, 0x1p-23f).valid);
  EXPECT_FALSE(ramp::linear_run_from(-1.0f, 0.01f).valid);
  EXPECT_FALSE(ramp::linear_run_from(0.0f, 0.01f).valid);
  EXPECT_FALSE(ramp::linear_run_from(0x1p-140f, 0x1p-140f).valid);
  EXPECT_FALSE(
      ramp::linear_run_from(std::numeric_limits<float>::infinity(), 1.0f).valid);
  EXPECT_FALSE(ramp::linear_run_from(std::nanf(""), 1.0f).valid);
  EXPECT_FALSE(ramp::linear_run_from(1.0f, std::nanf("")).valid);
  EXPECT_FALSE(
      ramp::linear_run_from(1.0f, std::numeric_limits<float>::infinity()).valid);
  // A gain whose next sum would leave the binade.
  EXPECT_FALSE(ramp::linear_run_from(1.0f, -0.01f).valid);
  EXPECT_FALSE(ramp::linear_run_from(std::nextafter(2.0f, 0.0f), 0x1p-23f).valid);
}

}  // namespace
