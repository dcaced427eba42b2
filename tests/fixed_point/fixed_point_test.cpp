// SPDX-License-Identifier: BSD-3-Clause
#include "fixed_point/fixed_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>

#include "support/random_seed.h"

namespace {

// Checks the fx_ fixed-point helpers in two ways. Tables of worked calls, built with CALL and run
// by expect_all, pin down rounding, wrapping and out-of-range arguments. A randomized test then
// draws operands of mixed sizes and compares the helpers with references that compute in 128 bits
// and cut the result to 64.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kOne = 65536;  // 1.0 with 16 fraction bits

struct call_case {
  const char *call;
  int64_t actual;
  int64_t expected;
};

// A macro, because # must capture the call's source text before it is evaluated; that text is what
// a failure prints.
#define CALL(expression, expected) {#expression, (expression), (expected)}

void expect_all(std::initializer_list<call_case> cases) {
  // EXPECT_EQ lets the rest of the table run after a mismatch. All failures report this same line,
  // so the call text tells them apart.
  for (const call_case &c : cases) EXPECT_EQ(c.actual, c.expected) << c.call;
}

TEST(FixedPoint, WorkedExamples) {
  // With 16 fraction bits 98304 is 1.5, so its square is 2.25, or 147456. Conversion to integer
  // floors: -1.5 gives -2, and -1 with one fraction bit (-0.5) gives -1.
  expect_all({
      CALL(fx_itox_64(3, 16), 196608),
      CALL(fx_itox_64(-3, 16), -196608),
      CALL(fx_xtoi_64(98304, 16), 1),
      CALL(fx_xtoi_64(-98304, 16), -2),
      CALL(fx_xtoi_64(-1, 1), -1),
      CALL(fx_xtoi_64(int64_t{1} << 40, 0), 0),
      CALL(fx_mulx_64(98304, 98304, 16), 147456),
      CALL(fx_mulx_64(-98304, 98304, 16), -147456),
      CALL(fx_mulx_64(7, 9, 0), 63),
      CALL(fx_divx_64(1, 3, 16), 21845),
      CALL(fx_divx_64(-kOne, 3 * kOne, 16), -21845),
      CALL(fx_divx_64(kOne, 2 * kOne, 16), kOne / 2),
  });
}

TEST(FixedPoint, MultiplicationRoundsHalvesUp) {
  // The exact results are 0.5, -0.5, 1.5 and -1.5; each half moves toward plus infinity, so -1.5
  // becomes -1.
  expect_all({
      CALL(fx_mulx_64(1, 32768, 16), 1),
      CALL(fx_mulx_64(-1, 32768, 16), 0),
      CALL(fx_mulx_64(3, 1, 1), 2),
      CALL(fx_mulx_64(-3, 1, 1), -1),
  });
}

TEST(FixedPoint, DivisionRoundsHalvesAwayFromZero) {
  expect_all({
      CALL(fx_divx_64(3, 2, 0), 2),
      CALL(fx_divx_64(-3, 2, 0), -2),
      CALL(fx_divx_64(3, -2, 0), -2),
      CALL(fx_divx_64(-3, -2, 0), 2),
  });
}

TEST(FixedPoint, OverflowWraps) {
  expect_all({
      CALL(fx_addx_64(kMax, 1), kMin),
      CALL(fx_subx_64(kMin, 1), kMax),
      CALL(fx_itox_64(1, 63), kMin),
      CALL(fx_itox_64(-2, 63), 0),
      CALL(fx_xtoi_64(int64_t{0x7fffffff} + 1, 0),
           std::numeric_limits<int32_t>::min()),
      CALL(fx_mulx_64(int64_t{1} << 32, int64_t{1} << 32, 0), 0),
      // The rounding addition itself wraps.
      CALL(fx_mulx_64(kMax, 1, 1), kMin / 2),
      // The half is added because x is positive, although 2 << 62 wrapped
      // to a negative dividend.
      CALL(fx_divx_64(2, 4, 62), (kMin + 2) / 4),
  });
}

TEST(FixedPoint, OutOfDomainArgumentsGiveTheDocumentedResults) {
  // A zero divisor yields 0. A frac_bits below 0 acts as 0 and one above 63 as 63, so converting 1
  // with 64 bits gives 1 << 63, which is kMin.
  expect_all({
      CALL(fx_divx_64(12345, 0, 16), 0),
      CALL(fx_divx_64(kMin, 0, 0), 0),
      CALL(fx_divx_64(kMin, -1, 0), kMin),
      CALL(fx_divx_64(-1, -1, 63), kMin),
      // A divisor of INT64_MIN rounds like any other: -0.5 away from zero.
      CALL(fx_divx_64(-(int64_t{1} << 62), kMin, 0), 1),
      CALL(fx_divx_64((int64_t{1} << 62) - 1, kMin, 0), 0),
      CALL(fx_itox_64(5, -1), 5),
      CALL(fx_itox_64(1, 64), kMin),
      CALL(fx_itox_64(1, std::numeric_limits<int32_t>::max()), kMin),
      CALL(fx_xtoi_64(kMin, 1000), -1),
      CALL(fx_xtoi_64(-98304, -3), -98304),
      CALL(fx_mulx_64(7, 9, -1), 63),
      CALL(fx_mulx_64(kMin, 1, 64), -1),
      CALL(fx_divx_64(7, 2, std::numeric_limits<int32_t>::min()), 4),
      CALL(fx_divx_64(1, 1, 64), kMin),
  });
}

// Exact references on 128-bit integers, written from the definitions rather
// than from the shift recipes.  32-bit targets have no 128-bit integers;
// there the tables of cases above stand alone.
#if defined(__SIZEOF_INT128__)
__extension__ typedef __int128 wide;

wide floor_div(wide numerator, wide denominator) {
  wide quotient = numerator / denominator;
  // Built-in division truncates toward zero, which is one too high for an inexact negative
  // quotient: -3 / 2 gives -1, corrected to -2.
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0)))
    --quotient;
  return quotient;
}

wide power_of_two(int bits) { return wide{1} << bits; }

int64_t low_64_bits(wide value) { return static_cast<int64_t>(value); }

int64_t reference_mul(int64_t x, int64_t y, int frac_bits) {
  // The product wraps to 64 bits before it is rescaled, so the high bits are lost even when the
  // rescaled result would have fit.
  const int64_t product = low_64_bits(wide{x} * y);
  // Without this return the rounding term below would shift by -1, which is undefined.
  if (frac_bits == 0) return product;
  // Nearest, halves toward plus infinity: floor(p / 2^f + 1/2).
  return low_64_bits(floor_div(wide{product} + power_of_two(frac_bits - 1),
                               power_of_two(frac_bits)));
}

int64_t reference_div(int64_t x, int64_t y, int frac_bits) {
  const wide numerator = wide{x} * power_of_two(frac_bits);
  const wide quotient = numerator / y;
  const wide remainder = numerator - quotient * y;
  // The remainder takes the numerator's sign, so its absolute value is doubled and compared with
  // the divisor's; equality means an exact half.
  const wide twice_remainder = remainder < 0 ? -2 * remainder : 2 * remainder;
  // Widened before negation, since the magnitude of INT64_MIN does not fit in 64 bits.
  const wide magnitude = y < 0 ? -wide{y} : wide{y};
  if (twice_remainder < magnitude) return low_64_bits(quotient);
  // The direction comes from the operands' signs because the truncated quotient may be 0: for -1 /
  // 2 it is 0, and the result must be -1.
  return low_64_bits(quotient + ((numerator < 0) == (y < 0) ? 1 : -1));
}

// Values of every magnitude, so that small operands (and with them exact
// halves) are as common as large ones.
int64_t random_value(std::mt19937_64 &random, int max_bits) {
  const int bits = std::uniform_int_distribution<int>(0, max_bits)(random);
  // Zero bits is handled apart because shifting a 64-bit value by 64 is undefined.
  const uint64_t magnitude = bits == 0 ? 0 : random() >> (64 - bits);
  const bool negative = (random() & 1) != 0;
  // Negating as unsigned wraps instead of overflowing, even for a full 64-bit magnitude.
  return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

TEST(FixedPoint, AgreesWithExactArithmeticForEveryFractionWidth) {
  std::mt19937_64 random(agc::test::random_seed());
  for (int frac_bits = 0; frac_bits < 64; ++frac_bits) {
    SCOPED_TRACE(testing::Message() << "frac_bits " << frac_bits);
    for (int trial = 0; trial < 2000; ++trial) {
      const int64_t x = random_value(random, 64);
      const int64_t y = random_value(random, 64);
      const auto x32 = static_cast<int32_t>(x);

      ASSERT_EQ(fx_itox_64(x32, frac_bits),
                low_64_bits(wide{x32} * power_of_two(frac_bits)))
          << x32;
      ASSERT_EQ(fx_xtoi_64(x, frac_bits),
                static_cast<int32_t>(floor_div(x, power_of_two(frac_bits))))
          << x;
      ASSERT_EQ(fx_addx_64(x, y), low_64_bits(wide{x} + y)) << x << " " << y;
      ASSERT_EQ(fx_subx_64(x, y), low_64_bits(wide{x} - y)) << x << " " << y;
      ASSERT_EQ(fx_mulx_64(x, y, frac_bits), reference_mul(x, y, frac_bits))
          << x << " " << y;

      // Division on operands whose scaled dividend plus half the divisor
      // stays in range, where the result is the exactly rounded quotient.
      const int64_t dividend =
          random_value(random, std::max(0, 62 - frac_bits));
      // The scaled dividend stays below 2^62 and half a divisor is at most 2^62, so their sum
      // cannot overflow. From 62 fraction bits on the dividend is always 0. A zero y is replaced
      // because reference_div would divide by it.
      const int64_t divisor = y == 0 ? 1 : y;
      ASSERT_EQ(fx_divx_64(dividend, divisor, frac_bits),
                reference_div(dividend, divisor, frac_bits))
          << dividend << " " << divisor;
    }
  }
}
#endif

}  // namespace
