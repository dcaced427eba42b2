// SPDX-License-Identifier: BSD-3-Clause
// The design the coefficient table's rows follow, for the rates the table
// does not hold: second-order Butterworth high-pass (Q = 1/sqrt(2)), -3 dB
// at 60 Hz, bilinear transform with the corner prewarped, a0 = 1 and a
// double zero at 0 Hz.
//
// Every step is one IEEE double operation (+ - * /), rounded on its own in
// a fixed order, and tan comes from its series rather than the C library,
// whose tan differs between libraries in the last bit.  So a rate gets the
// same coefficients on every target, at build time or at run time.
// Internal to the filter module and its tests.
#ifndef AGC_FILTER_HIGH_PASS_DESIGN_H
#define AGC_FILTER_HIGH_PASS_DESIGN_H

#include <cstdint>

#include "filter_coefficients.h"

namespace agc::filter {

inline constexpr double kCornerHz = 60.0;
inline constexpr double kPi = 3.141592653589793;        // pi rounded
inline constexpr double kSquareRootOfTwo = 1.4142135623730951;  // 1/Q

// tan(x) for 0 <= x <= pi * 60 / 8000 (0.0236): the Maclaurin series up to
// x^13, whose next term is below 1e-22 of the sum there, by Horner's rule.
constexpr double tan_of_small_angle(double x) {
  const double s = x * x;
  double sum = 21844.0 / 6081075.0;
  sum = sum * s + 1382.0 / 155925.0;
  sum = sum * s + 62.0 / 2835.0;
  sum = sum * s + 17.0 / 315.0;
  sum = sum * s + 2.0 / 15.0;
  sum = sum * s + 1.0 / 3.0;
  sum = sum * s;
  return x + x * sum;
}

// The coefficients for a rate of 8000 Hz or more, in double precision.
constexpr coefficient_row designed_high_pass(uint32_t rate) {
  const double k = tan_of_small_angle(kPi * kCornerHz / static_cast<double>(rate));
  const double k_squared = k * k;
  const double scale = 1.0 / (1.0 + kSquareRootOfTwo * k + k_squared);
  const double b0 = scale;
  const double a1 = 2.0 * (k_squared - 1.0) * scale;
  const double a2 = (1.0 - kSquareRootOfTwo * k + k_squared) * scale;
  return {rate, {b0, -2.0 * b0, b0}, {1.0, a1, a2}};
}

}  // namespace agc::filter

#endif
