// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

#include "filter/filter.h"
#include "filter_coefficients.h"
#include "filter_test_support.h"

namespace {

using agc::test::bits_of;
using agc::test::new_filter;
using bits3 = std::vector<uint32_t>;

struct coefficient_case {
  uint32_t rate;
  bits3 numerator;
  bits3 denominator;
};

// The single-precision coefficients a new filter carries; an unsupported
// rate gets zeros throughout, a0 included.
const coefficient_case kCoefficientCases[] = {
    {48000, {0x3F7E950C, 0xBFFE950C, 0x3F7E950C},
     {0x3F800000, 0xBFFE940B, 0x3F7D2C1B}},
    {44100, {0x3F7E750C, 0xBFFE750C, 0x3F7E750C},
     {0x3F800000, 0xBFFE73DB, 0x3F7CEC79}},
    {32000, {0x3F7DE053, 0xBFFDE053, 0x3F7DE053},
     {0x3F800000, 0xBFFDDE12, 0x3F7BC52A}},
    {16000, {0x3F7BC529, 0xBFFBC529, 0x3F7BC529},
     {0x3F800000, 0xBFFBBC37, 0x3F779C37}},
    {8000, {0x3F779C35, 0xBFF79C35, 0x3F779C35},
     {0x3F800000, 0xBFF77901, 0x3F6F7ED3}},
    {22050, {0, 0, 0}, {0, 0, 0}},
    {0, {0, 0, 0}, {0, 0, 0}},
    {48001, {0, 0, 0}, {0, 0, 0}},
};

TEST(FilterState, NewFilterIsAtRestWithTheRatesCoefficients) {
  for (const coefficient_case &c : kCoefficientCases) {
    SCOPED_TRACE(c.rate);
    for (uint16_t channels : {1, 2, 7}) {
      auto filter = new_filter(channels, c.rate);
      EXPECT_EQ(bits_of(filter->numerator, 3), c.numerator);
      EXPECT_EQ(bits_of(filter->denominator, 3), c.denominator);
      const std::vector<uint32_t> rest(3 * channels, 0);
      EXPECT_EQ(bits_of(filter->previous_inputs, 3 * channels), rest);
      EXPECT_EQ(bits_of(filter->previous_outputs, 3 * channels), rest);
    }
  }
}

TEST(FilterState, SinglePrecisionNumeratorIsExactlyOneMinusTwoOne) {
  for (const auto &row : agc::filter::kHighPassCoefficients) {
    auto filter = new_filter(1, row.rate);
    EXPECT_EQ(filter->numerator[1], -2.0f * filter->numerator[0]) << row.rate;
    EXPECT_EQ(filter->numerator[2], filter->numerator[0]) << row.rate;
  }
}

// Magnitude response of the double-precision table, in dB.
double response_db(const agc::filter::coefficient_row &row, double hz) {
  const double omega = 2.0 * std::numbers::pi * hz / row.rate;
  const std::complex<double> z1 = std::polar(1.0, -omega);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> numerator =
      row.numerator[0] + row.numerator[1] * z1 + row.numerator[2] * z2;
  const std::complex<double> denominator =
      row.denominator[0] + row.denominator[1] * z1 + row.denominator[2] * z2;
  return 20.0 * std::log10(std::abs(numerator / denominator));
}

TEST(FilterState, EveryRowIsA60HzButterworthHighPass) {
  for (const auto &row : agc::filter::kHighPassCoefficients) {
    SCOPED_TRACE(row.rate);
    EXPECT_NEAR(response_db(row, 60.0), -3.01, 0.005);
    EXPECT_NEAR(response_db(row, 30.0), -12.3, 0.05);
    EXPECT_NEAR(response_db(row, 120.0), -0.26, 0.005);
    EXPECT_NEAR(response_db(row, row.rate / 2.0), 0.0, 1e-6);
  }
}

}  // namespace
