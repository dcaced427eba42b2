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

std::vector<float> special_values() {
  std::vector<float> values;
  for (uint32_t bits :
       {0x00000000u, 0x00000001u, 0x00000002u, 0x007FFFFFu, 0x00800000u,
        0x00800001u, 0x00FFFFFFu, 0x01000000u, 0x0C000000u, 0x3F000000u,
        0x3F800000u, 0x3F800001u, 0x3FFFFFFFu, 0x40000000u, 0x4B000000u,
        0x4B7FFFFFu, 0x4F000000u, 0x5F000000u, 0x7E800000u, 0x7F000000u,
        0x7F7FFFFFu, 0x7F800000u, 0x7FC00000u, 0x7F800001u}) {
    values.push_back(std::bit_cast<float>(bits));
    values.push_back(std::bit_cast<float>(bits | 0x80000000u));
  }
  for (uint32_t coefficient : agc::filter::kSinglePrecisionBits[0].numerator)
    values.push_back(std::bit_cast<float>(coefficient));
  return values;
}

// Operands whose exponents lie close together (cancellation, carries) or
// near the ends of the normal range.
float near_exponent(std::mt19937_64 &random, uint32_t exponent) {
  const uint32_t e = exponent + static_cast<uint32_t>(random() % 5) - 2;
  const uint32_t sign = (random() & 1) << 31;
  return std::bit_cast<float>(sign | ((e & 0xFFu) << 23) |
                              static_cast<uint32_t>(random() & 0x7FFFFFu));
}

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
        b = near_exponent(random, e + static_cast<uint32_t>(random() % 30) - 15);
        break;
      }
      case 2:  // results at the bottom of the normal range
        a = near_exponent(random, 1 + static_cast<uint32_t>(random() % 40));
        b = near_exponent(random, 100 + static_cast<uint32_t>(random() % 30));
        break;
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
    for (uint32_t bits : {row.numerator[0], row.numerator[1], row.denominator[1],
                          row.denominator[2]}) {
      const float coefficient = std::bit_cast<float>(bits);
      for (int32_t sample = -32768; sample <= 32767; ++sample) {
        const float x = static_cast<float>(sample);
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

// An unpacked operation where its operands are normal and it reports its
// result in range, the IEEE operation otherwise: the form in which the
// filter's chain uses them.
template <typename Operation, typename Reference>
auto unpacked_or_ieee(Operation operation, Reference reference) {
  return [=](float a, float b) {
    agc::exact::single::value ua, ub;
    if (!agc::exact::single::unpack(a, ua) || !agc::exact::single::unpack(b, ub))
      return reference(a, b);
    bool in_range = true;
    const auto result = operation(ua, ub, in_range);
    return in_range ? agc::exact::single::pack(result) : reference(a, b);
  };
}

TEST(ExactFloat, UnpackedOperationsMatchIeee) {
  namespace single = agc::exact::single;
  expect_same_on_pairs(unpacked_or_ieee(single::multiply, plain::multiply),
                       plain::multiply, "unpacked multiply");
  expect_same_on_pairs(unpacked_or_ieee(single::add, plain::add), plain::add,
                       "unpacked add");
  const auto subtract = [](single::value a, single::value b, bool &in_range) {
    return single::add(a, single::negate(b), in_range);
  };
  expect_same_on_pairs(unpacked_or_ieee(subtract, plain::subtract),
                       plain::subtract, "unpacked subtract");
}

// The unpacked operations fall back only where they must: on the filter's
// operands, samples times coefficients and their sums, every result is in
// range.
TEST(ExactFloat, UnpackedOperationsKeepFilterValuesInRange) {
  namespace single = agc::exact::single;
  const float coefficient =
      std::bit_cast<float>(agc::filter::kSinglePrecisionBits[0].denominator[1]);
  single::value k;
  ASSERT_TRUE(single::unpack(coefficient, k));
  for (int32_t sample = -32768; sample <= 32767; ++sample) {
    if (sample == 0) continue;
    single::value x, previous;
    ASSERT_TRUE(single::unpack(static_cast<float>(sample), x));
    ASSERT_TRUE(single::unpack(static_cast<float>(sample == 1 ? 3 : sample - 1),
                               previous));
    bool in_range = true;
    const auto product = single::multiply(x, k, in_range);
    const auto sum = single::add(product, previous, in_range);
    ASSERT_TRUE(in_range) << sample;
    ASSERT_EQ(float_bits(single::pack(sum)),
              float_bits(static_cast<float>(sample) * coefficient +
                         static_cast<float>(sample == 1 ? 3 : sample - 1)))
        << sample;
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

TEST(ExactFloat, ConversionFromIntegerMatchesIeee) {
  for (int32_t value = -65536; value <= 65536; ++value) {
    ASSERT_EQ(float_bits(integer::to_float(value)),
              float_bits(plain::to_float(value)))
        << value;
  }
  // Around every power of two, where the rounding ties sit.
  for (int shift = 0; shift < 31; ++shift) {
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

TEST(ExactFloat, TruncationsMatchTheSaturatingConversions) {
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
    check(near_exponent(random, 127 + static_cast<uint32_t>(random() % 34)));
  }
}

}  // namespace
