// SPDX-License-Identifier: BSD-3-Clause
// The binary32 division a / b with the bits of the IEEE operation, from
// integer multiplications only: a CPU without floating-point hardware
// often has no integer divider either, and its soft-float division works
// out the quotient one bit at a time.
//
// The divisor's 24-bit mantissa m, moved up to d = m * 2^8 in [2^31, 2^32),
// gets an approximate reciprocal x of 2^63 / d from a table and two Newton
// steps, x never above the exact reciprocal; the dividend's mantissa times
// x gives the 26-bit quotient or one less, which the exact
// remainder, worked out modulo 2^32, then corrects.  The quotient and
// whether the remainder is 0 round as the IEEE division rounds.  Zeros,
// subnormals, infinities, NaNs and results outside the normal range go
// to the float division.
#ifndef AGC_EXACT_ARITHMETIC_FLOAT_DIVISION_H
#define AGC_EXACT_ARITHMETIC_FLOAT_DIVISION_H

#include <array>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"

namespace agc::exact::integer {

// 2^63 / d at the middle of each of the 128 intervals of d in [2^31, 2^32)
// that the 7 bits below d's leading 1 pick: within 2^-8 of the reciprocal
// of every d in the interval.
inline constexpr auto kReciprocalSeeds = [] {
  std::array<uint32_t, 128> seeds{};
  for (uint32_t i = 0; i < 128; ++i)
    seeds[i] = static_cast<uint32_t>((uint64_t{1} << 40) / (2 * (128 + i) + 1));
  return seeds;
}();

// One Newton step x + x * (2^63 - d * x) / 2^63.  Exactly, the step never
// rises above 2^63 / d, and rounding down keeps it so: it stays below 2^32.
// The correction's factor 2^63 - d * x, shifted right by `Shift`, lies
// within +-2^30 for the seed's error of 2^-8 (Shift 25) and the first
// step's of 2^-16 (Shift 17), so its product with x fits 63 bits; what the
// shift drops changes x by less than a unit.
template <int Shift>
AGC_EXACT_INLINE uint32_t newton_step(uint32_t x, uint32_t d) {
  const auto error = static_cast<int32_t>(
      static_cast<int64_t>((uint64_t{1} << 63) - uint64_t{d} * x) >> Shift);
  return static_cast<uint32_t>(
      static_cast<int64_t>(x) +
      ((static_cast<int64_t>(x) * error) >> (63 - Shift)));
}

// floor(n * 2^25 / m) and whether the division left a remainder, for
// 24-bit mantissas m in [2^23, 2^24) and n in [m, 2m): a quotient in
// [2^25, 2^26).  After the two steps x falls short of 2^63 / d by less
// than 2^-30 of it, so the product below falls short of the quotient, less
// than 2^26, by less than 2^-4 before it is rounded down: it is the
// quotient or one less.
AGC_EXACT_INLINE uint32_t mantissa_quotient(uint32_t n, uint32_t m, bool &inexact) {
  const uint32_t d = m << 8;
  uint32_t x = kReciprocalSeeds[(d >> 24) & 0x7Fu];
  x = newton_step<25>(x, d);
  x = newton_step<17>(x, d);
  auto q = static_cast<uint32_t>((uint64_t{n} * x) >> 30);
  // The remainder is below 2m < 2^25, so its low 32 bits are all of it.
  uint32_t remainder = (n << 25) - q * m;
  if (remainder >= m) {
    ++q;
    remainder -= m;
  }
  inexact = remainder != 0;
  return q;
}

AGC_EXACT_INLINE float divide(float a, float b) {
  const uint32_t ua = bits_of(a), ub = bits_of(b);
  const uint32_t ea = exponent_of(ua), eb = exponent_of(ub);
  const uint32_t sign = (ua ^ ub) & kSign;
  if (!is_normal(ea) || !is_normal(eb)) {
    // A zero divided by a normal number is a zero of the quotient's sign.
    if (is_zero(ua) && is_normal(eb)) return from_bits(sign);
    return a / b;
  }
  uint32_t n = (ua & kFraction) | kImplicit;
  const uint32_t m = (ub & kFraction) | kImplicit;
  rounded_result quotient{static_cast<int32_t>(ea) - static_cast<int32_t>(eb) + 127, 0};
  if (n < m) {  // the quotient lies in [1/2, 1)
    n <<= 1;
    --quotient.exponent;
  }
  bool inexact;
  const uint32_t q = mantissa_quotient(n, m, inexact);
  // 26 bits, and the remainder below them as a sticky bit: 24 kept.
  quotient.mantissa = round_off<3>((q << 1) | static_cast<uint32_t>(inexact));
  if (leaves_normal_range(quotient)) return a / b;
  return from_bits(pack(sign, quotient.exponent, quotient.mantissa));
}

}  // namespace agc::exact::integer

namespace agc::exact {

// The selected form of the division.
AGC_EXACT_INLINE float divide(float a, float b) {
  if constexpr (AGC_INTEGER_ARITHMETIC) return integer::divide(a, b);
  return a / b;
}

}  // namespace agc::exact

#endif
