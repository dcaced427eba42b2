// SPDX-License-Identifier: BSD-3-Clause
// The high-pass coefficients per supported rate.  Internal to the filter
// module and its tests.
#ifndef AGC_FILTER_FILTER_COEFFICIENTS_H
#define AGC_FILTER_FILTER_COEFFICIENTS_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace agc::filter {

struct coefficient_row {
  uint32_t rate;
  std::array<double, 3> numerator;    // b0, b1, b2
  std::array<double, 3> denominator;  // a0, a1, a2
};

// Second-order Butterworth high-pass (Q = 1/sqrt(2)), -3 dB at 60 Hz,
// bilinear transform, normalised to a0 = 1, double zero at 0 Hz.  These are
// the product's constants, kept as written: a fresh computation from the
// design formula differs in the last digits, and the filter's output is
// defined by these values rounded once to single precision.
inline constexpr std::array<coefficient_row, 5> kHighPassCoefficients{{
    {48000,
     {0.994461788958195, -1.98892357791639, 0.994461788958195},
     {1.0, -1.988892905899653, 0.988954249933127}},
    {44100,
     {0.993973493820715, -1.98794698764143, 0.993973493820715},
     {1.0, -1.987910668534931, 0.987983306747928}},
    {32000,
     {0.991704195577231, -1.983408391154462, 0.991704195577231},
     {1.0, -1.983339569599339, 0.983477212709584}},
    {16000,
     {0.983477203353836, -1.966954406707673, 0.983477203353836},
     {1.0, -1.966681385263485, 0.967227428151861}},
    {8000,
     {0.967227282714777, -1.934454565429555, 0.967227282714777},
     {1.0, -1.93338022587993, 0.935528904979178}},
}};

// What each row must round to in single precision (IEEE 754 bit patterns),
// so that a mistyped digit that changes the filter cannot compile.
struct single_precision_row {
  uint32_t rate;
  std::array<uint32_t, 3> numerator;
  std::array<uint32_t, 3> denominator;
};

inline constexpr std::array<single_precision_row, 5> kSinglePrecisionBits{{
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
}};

constexpr uint32_t single_precision_bits(double value) {
  return std::bit_cast<uint32_t>(static_cast<float>(value));
}

constexpr bool rounds_to(const coefficient_row &row,
                         const single_precision_row &bits) {
  if (row.rate != bits.rate) return false;
  for (std::size_t k = 0; k < 3; ++k) {
    if (single_precision_bits(row.numerator[k]) != bits.numerator[k] ||
        single_precision_bits(row.denominator[k]) != bits.denominator[k])
      return false;
  }
  return true;
}

constexpr bool every_row_rounds_as_expected() {
  for (std::size_t r = 0; r < kHighPassCoefficients.size(); ++r) {
    if (!rounds_to(kHighPassCoefficients[r], kSinglePrecisionBits[r]))
      return false;
  }
  return true;
}

static_assert(every_row_rounds_as_expected(),
              "a coefficient does not round to its single-precision value");

}  // namespace agc::filter

#endif
