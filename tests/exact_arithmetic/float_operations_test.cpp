// SPDX-License-Identifier: BSD-3-Clause
// The integer single-precision routines against the IEEE operations of the
// machine running the test: every 16-bit sample where the signal path
// feeds them samples, random bit patterns over the whole range, operands
// drawn to land on ties, cancellations and the edges of the normal range,
// and a table of special values in every combination.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/float_division.h"
#include "exact_arithmetic/unpacked_single.h"
#include "exact_arithmetic_test_support.h"
#include "filter_coefficients.h"
#include "support/random_seed.h"

namespace {

namespace integer = agc::exact::integer;
namespace plain = agc::exact::plain;
using agc::test::float_bits;
using agc::test::kRandomCases;
using agc::test::result_bits;

// Bit patterns rather than literals, since a literal cannot name a signalling NaN such as
// 0x7F800001 or make one subnormal stand out from the next. Zero, subnormals, both ends of the
// normal range, infinity and NaNs are all in the list.
std::vector<float> special_values() {
  std::vector<float> values;
  for (uint32_t bits :
       {0x00000000u, 0x00000001u, 0x00000002u, 0x007FFFFFu, 0x00800000u,
        0x00800001u, 0x00FFFFFFu, 0x01000000u, 0x0C000000u, 0x3F000000u,
        0x3F800000u, 0x3F800001u, 0x3FFFFFFFu, 0x40000000u, 0x4B000000u,
        0x4B7FFFFFu, 0x4F000000u, 0x5F000000u, 0x7E800000u, 0x7F000000u,
        0x7F7FFFFFu, 0x7F800000u, 0x7FC00000u, 0x7F800001u}) {
    values.push_back(std::bit_cast<float>(bits));
    // Setting the top bit gives the negative twin, so the 24 patterns make 48 values, -0.0 and
    // negative infinity among them.
    values.push_back(std::bit_cast<float>(bits | 0x80000000u));
  }
  // Real filter coefficients of the first row, added with their own sign only.
  for (uint32_t coefficient : agc::filter::kSinglePrecisionBits[0].numerator)
    values.push_back(std::bit_cast<float>(coefficient));
  return values;
}

// Operands whose exponents lie close together (cancellation, carries) or
// near the ends of the normal range.
float near_exponent(std::mt19937_64 &random, uint32_t exponent) {
  // Moves the exponent by -2 to +2 in unsigned arithmetic. It may wrap: exponent 1 less 2 becomes
  // 0xFFFFFFFF, which the mask below cuts to 255, an infinity or NaN. Callers near the ends of the
  // range therefore also get operands from the other end.
  const uint32_t e = exponent + static_cast<uint32_t>(random() % 5) - 2;
  const uint32_t sign = (random() & 1) << 31;
  return std::bit_cast<float>(sign | ((e & 0xFFu) << 23) |
                              static_cast<uint32_t>(random() & 0x7FFFFFu));
}

// Results are compared through result_bits, so zeros of different sign count as different while
// NaNs count as one. A failed assertion leaves only this function; a test that calls it several
// times still goes on to its next operation.
template <typename Operation, typename Reference>
void expect_same_on_pairs(Operation operation, Reference reference,
                          const char *name) {
  const auto specials = special_values();
  for (float a : specials) {
    for (float b : specials) {
      ASSERT_EQ(result_bits(operation(a, b)), result_bits(reference(a, b)))
          << name << " " << std::hexfloat << a << " " << b;
    }
  }
  std::mt19937_64 random(agc::test::random_seed());
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    float a, b;
    switch (i % 4) {
      case 0:  // anything at all
        a = std::bit_cast<float>(static_cast<uint32_t>(random()));
        b = std::bit_cast<float>(static_cast<uint32_t>(random()));
        break;
      case 1: {  // close exponents anywhere
        const auto e = static_cast<uint32_t>(random() % 256);
        a = near_exponent(random, e);
        // The shift is -15 to +14 before near_exponent adds its own. The gaps this gives lie
        // mostly within the 24 bits of a significand, where the smaller operand still affects a
        // sum and its rounding.
        b = near_exponent(random, e + static_cast<uint32_t>(random() % 30) - 15);
        break;
      }
      // A product's biased exponent is about ea + eb - 127. With 1 to 40 and 100 to 129 that runs
      // from -26 to 42, so products fall on both sides of the subnormal border at 1.
      case 2:  // results at the bottom of the normal range
        a = near_exponent(random, 1 + static_cast<uint32_t>(random() % 40));
        b = near_exponent(random, 100 + static_cast<uint32_t>(random() % 30));
        break;
      // Here ea + eb - 127 runs from 242 to 260, and above 254 a product overflows to infinity.
      default:  // results at the top of the normal range
        a = near_exponent(random, 254 - static_cast<uint32_t>(random() % 10));
        b = near_exponent(random, 124 + static_cast<uint32_t>(random() % 10));
        break;
    }
    ASSERT_EQ(result_bits(operation(a, b)), result_bits(reference(a, b)))
        << name << " " << std::hexfloat << a << " " << b;
  }
}

TEST(ExactFloat, MultiplyMatchesIeeeOnEverySampleTimesEveryCoefficient) {
  for (const auto &row : agc::filter::kSinglePrecisionBits) {
    // The other two entries are left out: in the filters that filter_state_test.cpp expects at
    // supported rates, numerator[2] repeats numerator[0] and denominator[0] is 1.
    for (uint32_t bits : {row.numerator[0], row.numerator[1], row.denominator[1],
                          row.denominator[2]}) {
      const float coefficient = std::bit_cast<float>(bits);
      for (int32_t sample = -32768; sample <= 32767; ++sample) {
        const float x = static_cast<float>(sample);
        // Plain float_bits is enough, as finite operands give no NaN. The sign of zero counts:
        // sample 0 times a negative coefficient must give -0.0.
        ASSERT_EQ(float_bits(integer::multiply(x, coefficient)),
                  float_bits(x * coefficient))
            << sample << " " << bits;
      }
    }
  }
}

TEST(ExactFloat, MultiplyMatchesIeee) {
  expect_same_on_pairs(integer::multiply, plain::multiply, "multiply");
}

TEST(ExactFloat, AddAndSubtractMatchIeee) {
  expect_same_on_pairs(integer::add, plain::add, "add");
  expect_same_on_pairs(integer::subtract, plain::subtract, "subtract");
}

TEST(ExactFloat, DivideMatchesIeee) {
  expect_same_on_pairs(integer::divide, plain::divide, "divide");
}

// Every divisor's mantissa with the dividends whose quotients its
// reciprocal approximates worst, the largest below and above it, and
// itself, and with dividends it divides exactly (a product with a short
// mantissa), where a remainder of 0 must be found; under emulation every
// 61st divisor, to keep the stage short.
TEST(ExactFloat, DivideMatchesIeeeForEveryDivisor) {
#if defined(__arm__)
  constexpr uint32_t kStride = 61;
#else
  constexpr uint32_t kStride = 1;
#endif
  for (uint32_t m = integer::kImplicit; m <= 2 * integer::kImplicit - 1; m += kStride) {
    const float b = std::bit_cast<float>((127u << 23) | (m & integer::kFraction));
    for (uint32_t n : {m - 1, m, 2 * integer::kImplicit - 1}) {
      if (n < integer::kImplicit) continue;
      const float a = std::bit_cast<float>((140u << 23) | (n & integer::kFraction));
      ASSERT_EQ(float_bits(integer::divide(a, b)), float_bits(a / b))
          << std::hexfloat << a << " " << b;
    }
    const float short_b = std::bit_cast<float>(float_bits(b) & ~0xFu);
    for (float quotient : {0.5625f, 0.75f, 0.9375f, 1.25f, 1.5f, 1.875f}) {
      const float a = short_b * quotient;  // exact: 20 + 4 bits
      ASSERT_EQ(float_bits(integer::divide(a, short_b)), float_bits(quotient))
          << std::hexfloat << a << " " << short_b;
    }
  }
}

// Unpacked operands: normal numbers with exponents in [64, 190], where no
// product or sum leaves the normal range, and zeros.
bool unpacks_in_window(float number, agc::exact::single::value &unpacked) {
  namespace single = agc::exact::single;
  // A zero becomes the constant kZero whatever its own sign, so the operand's sign is lost here
  // and has to come from the IEEE result later.
  if (integer::is_zero(float_bits(number))) {
    unpacked = single::kZero;
    return true;
  }
  // The bounds follow from the product's exponent: 64 + 64 - 127 = 1 is the lowest normal one, and
  // 190 + 190 - 127 = 253 leaves room for a carry to 254, the highest. On false, the contents of
  // unpacked must not be used.
  return single::unpack(number, unpacked) && unpacked.exponent >= 64 &&
         unpacked.exponent <= 190;
}

// An unpacked operation where its operands lie in the window (for a
// product, normal numbers only), the IEEE operation otherwise.  A zero
// result, whose sign the caller fixes, must be a zero of either sign.
template <bool Zeros, typename Operation, typename Reference>
auto unpacked_or_ieee(Operation operation, Reference reference) {
  // Outside the window the reference is compared with itself and agrees trivially, so only pairs
  // inside the window test the unpacked routine. That is why the random operands below are drawn
  // for the window.
  return [=](float a, float b) {
    namespace single = agc::exact::single;
    single::value ua, ub;
    // The order matters: mantissas are read only once both operands have unpacked.
    if (!unpacks_in_window(a, ua) || !unpacks_in_window(b, ub) ||
        (!Zeros && (ua.mantissa == 0 || ub.mantissa == 0)))
      return reference(a, b);
    const single::value result = operation(ua, ub);
    if (result.mantissa != 0) return single::pack(result);
    const float expected = reference(a, b);
    // The comparison holds for either zero, and the IEEE one is returned with its sign. If the
    // IEEE result is not zero, the NaN makes the caller's comparison fail, because operands in the
    // window never give a NaN themselves.
    return expected == 0.0f ? expected : std::numeric_limits<float>::quiet_NaN();
  };
}

// Random operands in the window, half of them with short mantissas whose
// products and sums land on ties, close exponents half of the time.
void expect_unpacked_matches_on_random_operands(
    float (*operation)(float, float), float (*reference)(float, float),
    const char *name) {
  std::mt19937_64 random(agc::test::random_seed());
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    // Even cases keep the top 11 fraction bits, 12 significant bits with the implicit one. In a
    // sum with an exponent gap of 13, the last kept bit of b is worth half a unit in the last
    // place of a, which is a tie if nothing carries.
    const uint32_t keep = i % 2 ? 0x7FFFFFu : 0x7FF000u;
    const auto ea = static_cast<uint32_t>(64 + random() % 127);
    // Bit 0 of i picks the mantissa length and bit 1 the exponent rule, so all four combinations
    // occur. A close eb can drop to 62 or 63, just below the window, and such a pair takes the
    // IEEE path.
    const uint32_t eb =
        i % 4 < 2 ? ea - static_cast<uint32_t>(random() % 3)
                  : static_cast<uint32_t>(64 + random() % 127);
    const float a = std::bit_cast<float>(
        static_cast<uint32_t>(random() & 0x80000000u) | ea << 23 |
        (static_cast<uint32_t>(random()) & keep));
    const float b = std::bit_cast<float>(
        static_cast<uint32_t>(random() & 0x80000000u) | eb << 23 |
        (static_cast<uint32_t>(random()) & keep));
    ASSERT_EQ(result_bits(operation(a, b)), result_bits(reference(a, b)))
        << name << " " << std::hexfloat << a << " " << b;
  }
}

// A named function, because the random comparison takes function pointers and a lambda with
// captures does not convert to one. The false keeps zero operands away from the unpacked multiply.
float unpacked_multiply(float a, float b) {
  return unpacked_or_ieee<false>(agc::exact::single::multiply, plain::multiply)(a, b);
}
float unpacked_add(float a, float b) {
  return unpacked_or_ieee<true>(agc::exact::single::add, plain::add)(a, b);
}
float unpacked_subtract(float a, float b) {
  namespace single = agc::exact::single;
  // IEEE defines x - y as x + (-y), so negating the second operand adds no rounding of its own.
  const auto subtract = [](single::value x, single::value y) {
    return single::add(x, single::negate(y));
  };
  return unpacked_or_ieee<true>(subtract, plain::subtract)(a, b);
}

TEST(ExactFloat, UnpackedOperationsMatchIeee) {
  expect_same_on_pairs(unpacked_multiply, plain::multiply, "unpacked multiply");
  expect_same_on_pairs(unpacked_add, plain::add, "unpacked add");
  expect_same_on_pairs(unpacked_subtract, plain::subtract, "unpacked subtract");
  expect_unpacked_matches_on_random_operands(unpacked_multiply, plain::multiply,
                                             "unpacked multiply");
  expect_unpacked_matches_on_random_operands(unpacked_add, plain::add,
                                             "unpacked add");
  expect_unpacked_matches_on_random_operands(unpacked_subtract, plain::subtract,
                                             "unpacked subtract");
}

// Samples unpacked as the conversion to float rounds them, and unpacked
// values truncated to samples as the saturating conversions truncate the
// packed ones.
TEST(ExactFloat, UnpackedSamplesMatchTheConversions) {
  namespace single = agc::exact::single;
  auto check_integer = [](int32_t sample) {
    // In this file pack is given non-zero mantissas only.
    if (sample == 0) return;
    const float expected = plain::to_float(sample);
    ASSERT_EQ(float_bits(single::pack(single::from_integer<true>(sample))),
              float_bits(expected))
        << sample;
    // Up to 2^24 every integer is exact in single precision, so the variant without rounding must
    // agree too. 16777217 would already need rounding.
    if (sample >= -(1 << 24) && sample <= (1 << 24)) {
      ASSERT_EQ(float_bits(single::pack(single::from_integer<false>(sample))),
                float_bits(expected))
          << sample;
    }
  };
  for (int32_t sample = -32768; sample <= 32767; ++sample) check_integer(sample);
  for (int shift = 0; shift < 31; ++shift) {
    for (int32_t delta = -300; delta <= 300; ++delta) {
      for (int64_t sign : {1, -1}) {
        const int64_t wide = sign * ((int64_t{1} << shift) + delta);
        if (wide >= INT32_MIN && wide <= INT32_MAX)
          check_integer(static_cast<int32_t>(wide));
      }
    }
  }
  auto check_truncation = [](float value) {
    single::value v;
    if (!unpacks_in_window(value, v)) return;
    ASSERT_EQ(single::truncate<int16_t>(v), plain::truncate_to_int16(value))
        << std::hexfloat << value;
    ASSERT_EQ(single::truncate<int32_t>(v), plain::truncate_to_int32(value))
        << std::hexfloat << value;
  };
  for (float value : special_values()) check_truncation(value);
  for (float edge : {32767.0f, 32768.0f, -32768.0f, -32769.0f, 2147483648.0f,
                     -2147483648.0f, 0.999999940f, -0.999999940f, 1.0f}) {
    // Stepping the bit pattern walks through neighbouring floats: one step up from 0.99999994 is
    // 1.0, where truncation changes from 0 to 1. For negative edges a step up leads away from
    // zero.
    for (int step = -3; step <= 3; ++step)
      check_truncation(std::bit_cast<float>(float_bits(edge) + static_cast<uint32_t>(step)));
  }
  std::mt19937_64 random(agc::test::random_seed());
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    check_integer(static_cast<int32_t>(random()));
    // Exponents 125 to 162 reach from fractions below 1, past the 16-bit limit, to beyond 2^31
    // (exponent 158), where the result saturates.
    check_truncation(near_exponent(random, 127 + static_cast<uint32_t>(random() % 34)));
  }
}

// A sample's product with a gain, straight from the integer, as the
// conversion and the multiplication give it: every 16-bit sample at gains
// of every kind and at the ends of the range kept in integers, and 32-bit
// samples where the conversion rounds.
TEST(ExactFloat, ScaledSamplesMatchTheProducts) {
  namespace single = agc::exact::single;
  const auto expect_product = [](auto sample, float gain) {
    ASSERT_EQ(result_bits(single::scale_sample(sample, gain)),
              result_bits(plain::multiply(plain::to_float(sample), gain)))
        << sample << " " << std::hexfloat << gain;
  };
  // Gains of biased exponent 1 and 221, the kept range's ends, and just
  // outside it; the largest ones overflow with the largest samples.
  std::vector<float> gains = special_values();
  for (uint32_t bits : {0x00800000u, 0x00FFFFFFu, 0x6E800000u, 0x6EFFFFFFu,
                        0x6F000000u, 0x6F7FFFFFu, 0x3DCCCCCDu, 0x42C80000u})
    gains.push_back(std::bit_cast<float>(bits));
  std::mt19937_64 random(agc::test::random_seed());
  for (int32_t sample = -32768; sample <= 32767; ++sample) {
    for (float gain : {1.0f, 0.5f, 3.1622777f, 1000.0f,
                       std::bit_cast<float>(static_cast<uint32_t>(random()))})
      expect_product(static_cast<int16_t>(sample), gain);
  }
  std::vector<int32_t> samples{0, 1, -1, INT32_MAX, INT32_MIN, 32767, -32768};
  for (int shift = 23; shift < 31; ++shift) {
    for (int32_t delta = -3; delta <= 3; ++delta) {
      samples.push_back((int32_t{1} << shift) + delta);
      samples.push_back(-((int32_t{1} << shift) + delta));
    }
  }
  for (float gain : gains) {
    for (int32_t sample : samples) {
      expect_product(sample, gain);
      if (sample >= INT16_MIN && sample <= INT16_MAX)
        expect_product(static_cast<int16_t>(sample), gain);
    }
  }
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    // Gains of any exponent half of the time, else near the range's ends.
    const float gain =
        i % 2 ? std::bit_cast<float>(static_cast<uint32_t>(random()))
              : near_exponent(random, i % 4 == 0 ? 1u : 221u);
    expect_product(static_cast<int32_t>(random()), gain);
    expect_product(static_cast<int16_t>(random()), gain);
  }
}

TEST(ExactFloat, MagnitudeComparisonMatchesIeee) {
  const auto specials = special_values();
  for (float value : specials) {
    for (float limit : specials) {
      ASSERT_EQ(integer::magnitude_exceeds(value, limit),
                plain::magnitude_exceeds(value, limit))
          << std::hexfloat << value << " " << limit;
    }
  }
  std::mt19937_64 random(agc::test::random_seed());
  // Even cases take the float just below the magnitude, the magnitude itself or the one just
  // above. For a zero value, one below wraps to 0xFFFFFFFF, a NaN limit.
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    const auto value = std::bit_cast<float>(static_cast<uint32_t>(random()));
    // Limits near the value's magnitude half of the time.
    const auto limit = std::bit_cast<float>(
        i % 2 ? static_cast<uint32_t>(random())
              : (float_bits(value) & 0x7FFFFFFFu) + static_cast<uint32_t>(random() % 3) - 1);
    ASSERT_EQ(integer::magnitude_exceeds(value, limit),
              plain::magnitude_exceeds(value, limit))
        << std::hexfloat << value << " " << limit;
  }
}

TEST(ExactFloat, OrderMatchesIeee) {
  const auto specials = special_values();
  for (float a : specials) {
    for (float b : specials) {
      ASSERT_EQ(integer::less_or_equal(a, b), plain::less_or_equal(a, b))
          << std::hexfloat << a << " " << b;
      ASSERT_EQ(integer::less(a, b), plain::less(a, b))
          << std::hexfloat << a << " " << b;
    }
  }
  std::mt19937_64 random(agc::test::random_seed());
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    const auto a = std::bit_cast<float>(static_cast<uint32_t>(random()));
    // Neighbours of a, either sign, half of the time.
    const auto b = std::bit_cast<float>(
        i % 2 ? static_cast<uint32_t>(random())
              : (float_bits(a) ^ static_cast<uint32_t>(random() & 0x80000000u)) +
                    static_cast<uint32_t>(random() % 3) - 1);
    ASSERT_EQ(integer::less_or_equal(a, b), plain::less_or_equal(a, b))
        << std::hexfloat << a << " " << b;
    ASSERT_EQ(integer::less(a, b), plain::less(a, b))
        << std::hexfloat << a << " " << b;
  }
}

TEST(ExactFloat, ConversionFromIntegerMatchesIeee) {
  for (int32_t value = -65536; value <= 65536; ++value) {
    ASSERT_EQ(float_bits(integer::to_float(value)),
              float_bits(plain::to_float(value)))
        << value;
  }
  // Around every power of two, where the rounding ties sit.
  for (int shift = 0; shift < 31; ++shift) {
    // Above 2^30 floats are 128 apart, so the first tie lies at +64, within the 70 covered. At
    // 2^24 a delta of 1 gives 16777217, a tie that goes to the even 16777216.
    for (int32_t delta = -70; delta <= 70; ++delta) {
      for (int sign : {1, -1}) {
        const int64_t wide = sign * ((int64_t{1} << shift) + delta);
        if (wide < INT32_MIN || wide > INT32_MAX) continue;
        const auto value = static_cast<int32_t>(wide);
        ASSERT_EQ(float_bits(integer::to_float(value)),
                  float_bits(plain::to_float(value)))
            << value;
      }
    }
  }
  std::mt19937_64 random(agc::test::random_seed());
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    const auto value = static_cast<int32_t>(random());
    ASSERT_EQ(float_bits(integer::to_float(value)),
              float_bits(plain::to_float(value)))
        << value;
  }
}

TEST(ExactFloat, ConversionFromUnsignedMatchesIeee) {
  const auto check = [](uint32_t value) {
    ASSERT_EQ(float_bits(integer::unsigned_to_float(value)),
              float_bits(plain::unsigned_to_float(value)))
        << value;
  };
  for (uint32_t value = 0; value <= 65536; ++value) check(value);
  // Around every power of two up to the top bit, where the ties sit, and
  // the end of the range, which rounds up to 2^32.
  for (int shift = 16; shift < 32; ++shift) {
    for (int64_t delta = -300; delta <= 300; ++delta) {
      const int64_t wide = (int64_t{1} << shift) + delta;
      if (wide <= UINT32_MAX) check(static_cast<uint32_t>(wide));
    }
  }
  for (uint32_t value = UINT32_MAX - 300; value != 0; ++value) check(value);
  std::mt19937_64 random(agc::test::random_seed());
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    const uint64_t bits = random();
    check(static_cast<uint32_t>(bits) >> (bits >> 59));
  }
}

TEST(ExactFloat, TruncationsMatchTheSaturatingConversions) {
  // Unlike the unpacked check, this one has no window, so infinities, NaNs and subnormals must
  // agree as well.
  auto check = [](float value) {
    ASSERT_EQ(integer::truncate_to_int32(value), plain::truncate_to_int32(value))
        << std::hexfloat << value;
    ASSERT_EQ(integer::truncate_to_int16(value), plain::truncate_to_int16(value))
        << std::hexfloat << value;
  };
  for (float value : special_values()) check(value);
  for (float edge : {32767.0f, 32768.0f, -32768.0f, -32769.0f, 2147483648.0f,
                     -2147483648.0f, 0.999999940f, -0.999999940f}) {
    for (int step = -3; step <= 3; ++step) {
      const uint32_t bits = float_bits(edge) + static_cast<uint32_t>(step);
      check(std::bit_cast<float>(bits));
    }
  }
  std::mt19937_64 random(agc::test::random_seed());
  for (uint64_t i = 0; i < kRandomCases; ++i) {
    check(std::bit_cast<float>(static_cast<uint32_t>(random())));
    // Only exponents 127 to 157, about one random pattern in eight, truncate to a non-zero value
    // within 32 bits, so this draw aims at them.
    check(near_exponent(random, 127 + static_cast<uint32_t>(random() % 34)));
  }
}

}  // namespace
