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
#include "high_pass_design.h"

namespace {

using agc::test::bits_of;
using agc::test::new_filter;
using bits3 = std::vector<uint32_t>;

struct coefficient_case {
  uint32_t rate;
  bits3 numerator;
  bits3 denominator;
};

// The single-precision coefficients a new filter carries: the table's at
// its five rates, the design's at any other from 8000 to 192000 Hz (the
// same bits on every target); a rate outside that gets zeros throughout,
// a0 included.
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
    {11025, {0x3F79E269, 0xBFF9E269, 0x3F79E269},
     {0x3F800000, 0xBFF9CFB5, 0x3F73EA39}},
    {22050, {0x3F7CEC79, 0xBFFCEC79, 0x3F7CEC79},
     {0x3F800000, 0xBFFCE7BE, 0x3F79E269}},
    {96000, {0x3F7F4A46, 0xBFFF4A46, 0x3F7F4A46},
     {0x3F800000, 0xBFFF4A05, 0x3F7E950C}},
    {192000, {0x3F7FA513, 0xBFFFA513, 0x3F7FA513},
     {0x3F800000, 0xBFFFA503, 0x3F7F4A46}},
    {0, {0, 0, 0}, {0, 0, 0}},
    {7999, {0, 0, 0}, {0, 0, 0}},
    {192001, {0, 0, 0}, {0, 0, 0}},
};

TEST(FilterState, NewFilterIsAtRestWithTheRatesCoefficients) {
  for (const coefficient_case &c : kCoefficientCases) {
    SCOPED_TRACE(c.rate);
    for (uint16_t channels : {1, 2, 7}) {
      auto filter = new_filter(channels, c.rate);
      EXPECT_EQ(bits_of(filter->numerator, 3), c.numerator);
      EXPECT_EQ(bits_of(filter->denominator, 3), c.denominator);
      // Three frames of history per channel, 21 values for 7 channels. Comparing bits demands
      // +0.0; a -0.0 would fail.
      const std::vector<uint32_t> rest(3 * channels, 0);
      EXPECT_EQ(bits_of(filter->previous_inputs, 3 * channels), rest);
      EXPECT_EQ(bits_of(filter->previous_outputs, 3 * channels), rest);
    }
  }
}

TEST(FilterState, SinglePrecisionNumeratorIsExactlyOneMinusTwoOne) {
  for (uint32_t rate : {48000u, 44100u, 32000u, 16000u, 8000u, 8001u, 11025u,
                        22050u, 88200u, 192000u}) {
    auto filter = new_filter(1, rate);
    EXPECT_EQ(filter->numerator[1], -2.0f * filter->numerator[0]) << rate;
    EXPECT_EQ(filter->numerator[2], filter->numerator[0]) << rate;
  }
}

// The design reproduces the table's rows to within their last digits (the
// rows carry 15 or 16 significant digits) and rounds to the same single
// precision values.
TEST(FilterState, DesignReproducesTheTable) {
  for (const auto &row : agc::filter::kHighPassCoefficients) {
    SCOPED_TRACE(row.rate);
    const agc::filter::coefficient_row designed =
        agc::filter::designed_high_pass(row.rate);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(designed.numerator[k], row.numerator[k], 1e-15);
      EXPECT_NEAR(designed.denominator[k], row.denominator[k], 1e-15);
      EXPECT_EQ(agc::filter::single_precision_bits(designed.numerator[k]),
                agc::filter::single_precision_bits(row.numerator[k]));
      EXPECT_EQ(agc::filter::single_precision_bits(designed.denominator[k]),
                agc::filter::single_precision_bits(row.denominator[k]));
    }
  }
}

// The series for tan against the C library's, over the angles the rates
// give (pi 60 / 192000 to pi 60 / 8000): within an ulp or two.
TEST(FilterState, SeriesTanMatchesTheLibrarys) {
  for (uint32_t rate = 8000; rate <= 192000; rate += 997) {
    const double x = agc::filter::kPi * 60.0 / rate;
    EXPECT_NEAR(agc::filter::tan_of_small_angle(x), std::tan(x),
                4e-16 * std::tan(x))
        << rate;
  }
}

// Magnitude response of the double-precision table, in dB.
double response_db(const agc::filter::coefficient_row &row, double hz) {
  const double omega = 2.0 * std::numbers::pi * hz / row.rate;
  // z1 is a delay of one sample on the unit circle, so the quotient below is the transfer function
  // at this frequency.
  const std::complex<double> z1 = std::polar(1.0, -omega);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> numerator =
      row.numerator[0] + row.numerator[1] * z1 + row.numerator[2] * z2;
  const std::complex<double> denominator =
      row.denominator[0] + row.denominator[1] * z1 + row.denominator[2] * z2;
  return 20.0 * std::log10(std::abs(numerator / denominator));
}

TEST(FilterState, EveryRateIsA60HzButterworthHighPass) {
  std::vector<agc::filter::coefficient_row> rows(
      agc::filter::kHighPassCoefficients.begin(),
      agc::filter::kHighPassCoefficients.end());
  for (uint32_t rate : {8001u, 11025u, 22050u, 24000u, 88200u, 192000u})
    rows.push_back(agc::filter::designed_high_pass(rate));
  for (const auto &row : rows) {
    SCOPED_TRACE(row.rate);
    EXPECT_NEAR(response_db(row, 60.0), -3.01, 0.005);
    EXPECT_NEAR(response_db(row, 30.0), -12.3, 0.05);
    EXPECT_NEAR(response_db(row, 120.0), -0.26, 0.005);
    EXPECT_NEAR(response_db(row, row.rate / 2.0), 0.0, 1e-6);
  }
}

}  // namespace
