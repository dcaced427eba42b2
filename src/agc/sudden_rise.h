// SPDX-License-Identifier: BSD-3-Clause
/* The sudden-rise test of a window: a peak above a limit drawn from the
 * history's average peak, with an RMS half as high again as the history's.
 * Its definition is in doubles; on targets without floating-point hardware
 * the same results come from whole numbers, without the soft-float
 * library's double division, product, sum and conversions every window. */
#ifndef AGC_SUDDEN_RISE_H
#define AGC_SUDDEN_RISE_H

#include <cstdint>
#include <limits>

#include "agc/saturating_conversions.h"

namespace agc {

/* The peak limit as defined: trunc(0.8 * M / P + 1.5 * P) for the full
 * scale M and the history's average peak P, 0.8 * M when P is 0. */
inline uint32_t sudden_rise_peak_limit_in_doubles(
    uint32_t max_amplitude, uint32_t previous_average_peak) {
  const double headroom_ratio =
      previous_average_peak == 0
          ? static_cast<double>(max_amplitude)
          : static_cast<double>(max_amplitude) /
                static_cast<double>(previous_average_peak);
  return truncate_to_uint32(
      headroom_ratio * 0.8 + static_cast<double>(previous_average_peak) * 1.5);
}

/* The same limit from whole numbers.  The doubles' result s is within
 * 4.02 * 2^-53 * v of the exact value v = 0.8 M / P + 1.5 P (the rounded
 * quotient, product and sum, and 0.8's own error, each at most 2^-53
 * relative; 1.5 P is exact), and v < 2^34, so |s - v| < 2^-16: s truncates
 * to v's whole part unless v's fraction lies within 2^-16 of a whole
 * number.  v is worked out in units of 1 / (10 P); the few limits that near
 * a whole number, and any beyond 32 bits, are left to the doubles. */
inline uint32_t sudden_rise_peak_limit_from_integers(
    uint32_t max_amplitude, uint32_t previous_average_peak) {
  const uint32_t m = max_amplitude, p = previous_average_peak;
  if (p == 0) {
    // 0.8 M = 4 M / 5: a fraction of at least 1/5 unless 4 M is a multiple.
    const uint64_t four_m = 4 * uint64_t{m};
    const uint64_t whole = 4 * uint64_t{m / 5} + (4 * (m % 5)) / 5;
    if (whole * 5 != four_m) return static_cast<uint32_t>(whole);
    return sudden_rise_peak_limit_in_doubles(m, p);
  }
  // M = a P + b, a = 5 s + t: 0.8 M / P = 4 s + (4 t) / 5 + 4 b / (5 P).
  const uint32_t a = m / p, b = m - a * p;
  const uint32_t s = a / 5, t = a % 5;
  uint64_t whole = uint64_t{p} + (p >> 1) + 4 * uint64_t{s} + (4 * t) / 5;
  const uint64_t unit = 10 * uint64_t{p};
  // 1.5 P's half, (4 t) / 5's remainder and 4 b / (5 P), below 3 units.
  uint64_t fraction = (p & 1u) * 5 * uint64_t{p} +
                      2 * uint64_t{(4 * t) % 5} * p + 8 * uint64_t{b};
  while (fraction >= unit) {
    whole += 1;
    fraction -= unit;
  }
  const bool near_whole =
      (fraction << 16) < unit || ((unit - fraction) << 16) < unit;
  if (near_whole || whole > std::numeric_limits<uint32_t>::max())
    return sudden_rise_peak_limit_in_doubles(m, p);
  return static_cast<uint32_t>(whole);
}

inline uint32_t sudden_rise_peak_limit(uint32_t max_amplitude,
                                       uint32_t previous_average_peak) {
#if AGC_INTEGER_ARITHMETIC
  return sudden_rise_peak_limit_from_integers(max_amplitude,
                                              previous_average_peak);
#else
  return sudden_rise_peak_limit_in_doubles(max_amplitude,
                                           previous_average_peak);
#endif
}

/* The window's RMS above 1.5 times the history's: in doubles as defined,
 * where both sides are exact, so 2 r > 3 h in whole numbers is the same. */
inline bool rms_rises_sharply(uint32_t rms, uint32_t previous_average_rms) {
#if AGC_INTEGER_ARITHMETIC
  return 2 * uint64_t{rms} > 3 * uint64_t{previous_average_rms};
#else
  return static_cast<double>(rms) >
         static_cast<double>(previous_average_rms) * 1.5;
#endif
}

}  // namespace agc

#endif
