// Binary32 products and sums on unpacked values, for chains of operations
// that would otherwise unpack and pack every intermediate result.
//
// A value is a normal number kept as its sign, biased exponent and 24-bit
// mantissa (implicit bit set).  Each operation rounds with the integer
// routines' own rounding (exact_arithmetic.h: round_product, round_sum),
// as long as its result is again a normal number; where it is not (an
// exact cancellation to zero, a result below or beyond the normal range)
// the operation clears `in_range` and its result means nothing.  A caller
// then computes the whole chain again with the packed routines, which
// handle every case: the IEEE result of each step is the same either way.
#ifndef AGC_EXACT_ARITHMETIC_UNPACKED_SINGLE_H
#define AGC_EXACT_ARITHMETIC_UNPACKED_SINGLE_H

#include <bit>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"

namespace agc::exact::single {

struct value {
  uint32_t sign;      // 0 or the sign bit
  int32_t exponent;   // biased, 1..254
  uint32_t mantissa;  // in [2^23, 2^24)
};

// False for zeros, subnormals, infinities and NaNs.
AGC_EXACT_INLINE bool unpack(float number, value &unpacked) {
  const uint32_t bits = integer::bits_of(number);
  const uint32_t exponent = integer::exponent_of(bits);
  unpacked = {bits & integer::kSign, static_cast<int32_t>(exponent),
              (bits & integer::kFraction) | integer::kImplicit};
  return integer::is_normal(exponent);
}

AGC_EXACT_INLINE float pack(value v) {
  return integer::from_bits(integer::pack(v.sign, v.exponent, v.mantissa));
}

AGC_EXACT_INLINE value negate(value v) {
  return {v.sign ^ integer::kSign, v.exponent, v.mantissa};
}

// A rounded mantissa that carried to 2^24 is 2^24 exactly: halving it is
// exact and moves the carry into the exponent.
AGC_EXACT_INLINE value normalized(uint32_t sign, int32_t exponent,
                                  uint32_t mantissa, bool &in_range) {
  const uint32_t carry = mantissa >> 24;
  exponent += static_cast<int32_t>(carry);
  in_range &= exponent > 0 && exponent < 255;
  return {sign, exponent, mantissa >> carry};
}

AGC_EXACT_INLINE value multiply(value a, value b, bool &in_range) {
  const integer::rounded_result product =
      integer::round_product(a.mantissa, a.exponent, b.mantissa, b.exponent);
  return normalized(a.sign ^ b.sign, product.exponent, product.mantissa,
                    in_range);
}

AGC_EXACT_INLINE value add(value a, value b, bool &in_range) {
  // Ordered by magnitude: exponent first, then mantissa.
  if ((static_cast<uint32_t>(a.exponent) << 24 | a.mantissa) <
      (static_cast<uint32_t>(b.exponent) << 24 | b.mantissa)) {
    const value larger = b;
    b = a;
    a = larger;
  }
  const auto distance = static_cast<uint32_t>(a.exponent - b.exponent);
  // b lies below a quarter of a's last place, too little to move a's
  // rounding even when a is a power of two and b is subtracted.
  if (distance >= 26) return a;
  const integer::rounded_result sum = integer::round_sum(
      a.mantissa, a.exponent, b.mantissa, distance, a.sign == b.sign);
  in_range &= sum.mantissa != 0;  // an exact cancellation gives +0
  return normalized(a.sign, sum.exponent, sum.mantissa, in_range);
}

}  // namespace agc::exact::single

#endif
