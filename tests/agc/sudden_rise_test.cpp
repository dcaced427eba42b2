// SPDX-License-Identifier: BSD-3-Clause
// The sudden-rise limit from whole numbers against its definition in
// doubles, and the RMS test in whole numbers against the doubles'.
#include "sudden_rise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "support/random_seed.h"

namespace {

#if defined(__arm__)
constexpr uint64_t kRandomPairs = uint64_t{1} << 16;
#else
constexpr uint64_t kRandomPairs = uint64_t{1} << 22;
#endif

void expect_limit_matches(uint32_t m, uint32_t p) {
  ASSERT_EQ(agc::sudden_rise_peak_limit_from_integers(m, p),
            agc::sudden_rise_peak_limit_in_doubles(m, p))
      << "full scale " << m << ", average peak " << p;
}

TEST(SuddenRise, PeakLimitFromIntegersMatchesTheDoubles) {
  // The full scales of 16, 24 and 32-bit samples and the ends of 32 bits;
  // average peaks at the ends, around the full scale and where the limit
  // is a whole number (M a multiple of 5 P, P even) or a half away from
  // one (P odd), which the doubles decide.
  const std::vector<uint32_t> scales = {0, 1, 2, 4, 5, 10, 32767, 32768,
                                        8388607, 2147483647u, 4294967295u};
  for (const uint32_t m : scales) {
    std::vector<uint32_t> peaks = {0, 1, 2, 3, 4, 5, 6, 7, 10, 4294967295u,
                                   4294967294u, 2863311530u, 2863311531u};
    for (const uint32_t near : {m / 2, m - 1, m, m + 1, m / 5, m / 10})
      peaks.push_back(near);
    for (const uint32_t p : peaks) expect_limit_matches(m, p);
  }
  for (uint32_t p = 1; p <= 2000; ++p) {
    for (uint32_t k = 1; k <= 8; ++k) {
      const uint64_t m = uint64_t{5} * p * k;
      if (m > 4294967295u) break;
      for (const uint64_t around : {m - 1, m, m + 1})
        expect_limit_matches(static_cast<uint32_t>(around), p);
    }
  }
  for (uint32_t p = 0; p <= 40000; ++p) expect_limit_matches(32767, p);
  // Large average peaks put v = 0.8 M / P + 1.5 P a hair below a whole
  // number (M = 1.25 P - 1), where the doubles round up to it.
  for (uint64_t p = uint64_t{1} << 20; p < (uint64_t{1} << 32) / 5 * 4;
       p += 4 * 99991) {
    expect_limit_matches(static_cast<uint32_t>(p + p / 4 - 1),
                         static_cast<uint32_t>(p));
  }

  std::mt19937_64 random(agc::test::random_seed());
  for (uint64_t i = 0; i < kRandomPairs; ++i) {
    const uint64_t bits = random();
    const auto m = static_cast<uint32_t>(bits);
    const auto p = static_cast<uint32_t>(bits >> 32);
    expect_limit_matches(m, p);
    // Average peaks below the full scale, as the history keeps them.
    expect_limit_matches(m, m == 0 ? 0 : p % m);
    expect_limit_matches(m >> (bits & 31), p >> ((bits >> 5) & 31));
  }
}

TEST(SuddenRise, RmsTestMatchesTheDoubles) {
  std::mt19937_64 random(agc::test::random_seed());
  const auto doubles = [](uint32_t rms, uint32_t previous) {
    return static_cast<double>(rms) > static_cast<double>(previous) * 1.5;
  };
  for (const uint32_t previous : {0u, 1u, 2u, 3u, 2863311530u, 2863311531u,
                                  4294967295u}) {
    for (const uint64_t rms : {uint64_t{previous} * 3 / 2,
                               uint64_t{previous} * 3 / 2 + 1, uint64_t{0},
                               uint64_t{4294967295u}}) {
      const auto r = static_cast<uint32_t>(std::min<uint64_t>(rms, 4294967295u));
      EXPECT_EQ(agc::rms_rises_sharply(r, previous), doubles(r, previous))
          << r << " " << previous;
    }
  }
  for (uint64_t i = 0; i < kRandomPairs; ++i) {
    const uint64_t bits = random();
    const auto previous = static_cast<uint32_t>(bits) >> (bits >> 59);
    const auto r = static_cast<uint32_t>(previous + (previous >> 1) +
                                         ((bits >> 32) & 3) - 1);
    ASSERT_EQ(agc::rms_rises_sharply(r, previous), doubles(r, previous))
        << r << " " << previous;
  }
}

}  // namespace
