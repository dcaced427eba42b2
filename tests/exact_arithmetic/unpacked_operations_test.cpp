// SPDX-License-Identifier: BSD-3-Clause
// The unpacked routines against the IEEE double and float operations of the
// machine running the test: the mean-square terms of every 16-bit sample
// over every index of a window, doubles unpacked, and random operands
// (full significands, and half-length ones whose products land on ties) for every
// operation at both precisions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "exact_arithmetic/unpacked_arithmetic.h"
#include "exact_arithmetic_test_support.h"
#include "support/random_seed.h"

namespace {

namespace unpacked = agc::exact::unpacked;
using agc::test::double_bits;
using agc::test::float_bits;
using agc::test::kRandomCases;

// Exact: every value used has at most 53 (or 24) significant bits.
double as_double(unpacked::value v) {
  return v.significand == 0 ? 0.0
                            : std::ldexp(static_cast<double>(v.significand),
                                         v.exponent);
}
float as_float(unpacked::value v) { return static_cast<float>(as_double(v)); }

// A random value of `Precision` significant bits, of which only the top
// `bits` may be set, scaled by 2^-16 to 2^47.
template <int Precision>
unpacked::value random_value(std::mt19937_64 &random, int bits) {
  const uint64_t top = uint64_t{1} << 63;
  const uint64_t keep = ~((uint64_t{1} << (64 - bits)) - 1);
  const uint64_t significand = (top | random()) & keep;
  const auto exponent = static_cast<int32_t>(random() % 64) - 80;
  return unpacked::round<Precision>(significand, exponent, false);
}

TEST(UnpackedArithmetic, MeanSquareTermsOfEverySampleAtEveryIndex) {
  // Under emulation every 61st sample, to keep the cross stage short.
#if defined(__arm__)
  constexpr uint32_t kStride = 61;
#else
  constexpr uint32_t kStride = 1;
#endif
  for (uint32_t x = 0; x <= 32768; x += kStride) {
    const uint64_t square = uint64_t{x} * x;
    const unpacked::value v = unpacked::from_integer<53>(square);
    ASSERT_EQ(as_double(v), static_cast<double>(square));
    const unpacked::value narrow =
        unpacked::from_narrow_integer<53>(static_cast<uint32_t>(square));
    ASSERT_EQ(narrow.significand, v.significand) << x;
    ASSERT_EQ(narrow.exponent, v.exponent) << x;
    for (uint32_t n = 1; n <= unpacked::kMaxDivisor; ++n) {
      const double expected =
          static_cast<double>(square) / static_cast<double>(n);
      ASSERT_EQ(double_bits(unpacked::to_double(unpacked::divide<53>(v, n))),
                double_bits(expected))
          << x << " " << n;
      ASSERT_EQ(
          double_bits(unpacked::to_double(unpacked::divide_narrow<53>(narrow, n))),
          double_bits(expected))
          << x << " " << n;
    }
  }
}

// Doubles of every exponent the callers' values take, unpacked at both
// precisions: the double itself, and the double rounded to single
// precision as the conversion rounds it.
TEST(UnpackedArithmetic, DoublesUnpackAndRoundLikeTheConversion) {
  std::mt19937_64 random(agc::test::random_seed());
  EXPECT_EQ(unpacked::from_double<53>(0.0).significand, 0u);
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    const double number =
        std::ldexp(static_cast<double>(random() >> 11),
                   static_cast<int>(random() % 160) - 113);
    if (number == 0.0) continue;
    ASSERT_EQ(double_bits(unpacked::to_double(unpacked::from_double<53>(number))),
              double_bits(number));
    ASSERT_EQ(float_bits(as_float(unpacked::from_double<24>(number))),
              float_bits(static_cast<float>(number)))
        << number;
  }
}

TEST(UnpackedArithmetic, IntegersRoundLikeTheConversions) {
  std::mt19937_64 random(agc::test::random_seed());
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    // Every length, so that ties at every position come up.
    const uint64_t integer = random() >> (i % 64);
    ASSERT_EQ(double_bits(as_double(unpacked::from_integer<53>(integer))),
              double_bits(static_cast<double>(integer)))
        << integer;
    ASSERT_EQ(float_bits(as_float(unpacked::from_integer<24>(integer))),
              float_bits(static_cast<float>(integer)))
        << integer;
    const auto small = static_cast<uint32_t>(integer);
    ASSERT_EQ(double_bits(as_double(unpacked::from_square<53>(small))),
              double_bits(static_cast<double>(small) * static_cast<double>(small)))
        << small;
    const float packed = static_cast<float>(small);
    const uint32_t truncated =
        packed >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(packed);
    ASSERT_EQ(unpacked::truncate_to_uint32(unpacked::from_integer<24>(small)),
              truncated)
        << small;
  }
  EXPECT_EQ(unpacked::truncate_to_uint32(unpacked::divide<24>(
                unpacked::from_integer<24>(1u), 3)),
            0u);
}

template <int Precision, typename Real>
void expect_operations_match(std::mt19937_64 &random, int bits) {
  auto bits_of = [](Real value) {
    if constexpr (Precision == 53) {
      return double_bits(value);
    } else {
      return uint64_t{float_bits(value)};
    }
  };
  auto packed = [](unpacked::value v) {
    return static_cast<Real>(as_double(v));
  };
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    const unpacked::value a = random_value<Precision>(random, bits);
    // Close exponents half of the time, where sums carry and tie.
    unpacked::value b = random_value<Precision>(random, bits);
    if (i % 2) b.exponent = a.exponent - static_cast<int32_t>(random() % 4);
    if (i % 16 == 0) b = unpacked::kZero;
    const auto n = static_cast<uint32_t>(random() % unpacked::kMaxDivisor) + 1;
    const Real pa = packed(a), pb = packed(b);
    ASSERT_EQ(bits_of(packed(unpacked::multiply<Precision>(a, b))),
              bits_of(pa * pb))
        << std::hexfloat << pa << " * " << pb;
    ASSERT_EQ(bits_of(packed(unpacked::add<Precision>(a, b))), bits_of(pa + pb))
        << std::hexfloat << pa << " + " << pb;
    ASSERT_EQ(bits_of(packed(unpacked::add<Precision>(b, a))), bits_of(pb + pa))
        << std::hexfloat << pb << " + " << pa;
    ASSERT_EQ(bits_of(packed(unpacked::divide<Precision>(a, n))),
              bits_of(pa / static_cast<Real>(n)))
        << std::hexfloat << pa << " / " << n;
  }
}

TEST(UnpackedArithmetic, DoubleOperationsMatchIeee) {
  std::mt19937_64 random(agc::test::random_seed());
  expect_operations_match<53, double>(random, 53);
  expect_operations_match<53, double>(random, 27);
}

TEST(UnpackedArithmetic, FloatOperationsMatchIeee) {
  std::mt19937_64 random(agc::test::random_seed());
  expect_operations_match<24, float>(random, 24);
  expect_operations_match<24, float>(random, 13);
}

// Every count up to past the reciprocals' table, over random floats of
// every sign and exponent: zeros, subnormals, infinities and NaNs included.
TEST(UnpackedArithmetic, DivisionByACountMatchesTheFloatDivision) {
  std::mt19937_64 random(agc::test::random_seed());
  // Beyond the table, the counts of longer windows and the largest.
  std::vector<uint32_t> counts{960, 1023, 1024, 1920, 4800, 65535, (1u << 24) - 1};
  for (uint32_t n = 1; n <= unpacked::kMaxDivisor + 8; ++n) counts.push_back(n);
  for (uint32_t n : counts) {
    for (int i = 0; i < 64; ++i) {
      const auto bits = static_cast<uint32_t>(random());
      const float a = std::bit_cast<float>(i < 4 ? bits & 0x807FFFFFu : bits);
      const float expected = a / static_cast<float>(n);
      if (expected != expected) {
        ASSERT_NE(unpacked::divide_by_count(a, n),
                  unpacked::divide_by_count(a, n));
        continue;
      }
      ASSERT_EQ(float_bits(unpacked::divide_by_count(a, n)),
                float_bits(expected))
          << std::hexfloat << a << " / " << n;
    }
  }
}

}  // namespace
