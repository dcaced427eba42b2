// SPDX-License-Identifier: BSD-3-Clause
// Non-negative binary64 and binary32 arithmetic on unpacked values, for the
// running means of the gain control on targets without floating-point
// hardware.
//
// A value is kept as a 64-bit significand with its leading 1 at bit 63 and
// a binary exponent, so a chain of operations packs and unpacks nothing;
// every operation rounds its exact result to `Precision` significant bits
// (53 for double, 24 for float), to nearest with ties to even, exactly as
// the IEEE operation does.  The results match the IEEE operations bit for
// bit as long as every value stays in the normal range of the format, which
// the callers' values (integers up to 2^64, their means and their ratios
// with small integers) never leave: the exponent is not range-checked.
// Divisors are whole numbers from 1 to kMaxDivisor, through a table of
// reciprocals.
#ifndef AGC_EXACT_ARITHMETIC_UNPACKED_ARITHMETIC_H
#define AGC_EXACT_ARITHMETIC_UNPACKED_ARITHMETIC_H

#include <array>
#include <bit>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/float_division.h"

namespace agc::exact::unpacked {

struct value {
  uint64_t significand;  // 0, or leading 1 at bit 63
  int32_t exponent;      // the value is significand * 2^exponent
};

inline constexpr value kZero{0, 0};

// Rounds x * 2^exponent, x in [2^62, 2^64), plus less than one unit of
// x's last bit when `sticky` is set, to `Precision` bits.  Every result of
// the operations below has one of those two leading bits, so no count of
// leading zeros and no shift by a variable amount is needed; on the 32-bit
// targets a 64-bit one costs several instructions.
template <int Precision>
AGC_EXACT_INLINE constexpr value round_normalized(uint64_t x, int32_t exponent,
                                                  bool sticky) {
  static_assert(Precision >= 2 && Precision <= 62);
  constexpr int kDropped = 64 - Precision;
  constexpr uint64_t kRest = (uint64_t{1} << kDropped) - 1;
  if ((x >> 63) == 0) {
    x <<= 1;
    --exponent;
  }
  // The sticky bit lies below the half of the last kept bit, where it makes
  // a half into more than a half and changes nothing else.  Adding a half
  // rounds to nearest; a tie, which carried into the kept part only if
  // that was odd, then clears its lowest bit to make it even.
  constexpr uint64_t kHalf = (kRest >> 1) + 1;
  x |= static_cast<uint64_t>(sticky);
  const uint64_t rounded = x + kHalf;
  if (rounded < x) return {uint64_t{1} << 63, exponent + 1};  // carried to 2^64
  uint64_t kept = rounded & ~kRest;
  if ((x & kRest) == kHalf) kept &= ~(kRest + 1);
  return {kept, exponent};
}

// The same for any x != 0.
template <int Precision>
AGC_EXACT_INLINE constexpr value round(uint64_t x, int32_t exponent, bool sticky) {
  const int lead = std::countl_zero(x);
  return round_normalized<Precision>(x << lead, exponent - lead, sticky);
}

template <int Precision>
AGC_EXACT_INLINE constexpr value from_integer(uint64_t integer) {
  if (integer == 0) return kZero;
  return round<Precision>(integer, 0, false);
}

// The same for an integer below 2^32, whose leading zeros one 32-bit count
// finds.  In a format of 32 or more bits it is exact: nothing to round.
template <int Precision>
AGC_EXACT_INLINE constexpr value from_integer(uint32_t integer) {
  if (integer == 0) return kZero;
  const int lead = std::countl_zero(integer);
  const value v{uint64_t{integer << lead} << 32, -32 - lead};
  if constexpr (Precision >= 32) {
    return v;
  } else {
    return round_normalized<Precision>(v.significand, v.exponent, false);
  }
}

// The square of an integer below 2^32, rounded: the integer moved up to
// bit 31 squares into [2^62, 2^64), where the rounding needs no count of
// leading zeros and no 64-bit shift.
template <int Precision>
AGC_EXACT_INLINE constexpr value from_square(uint32_t integer) {
  if (integer == 0) return kZero;
  const int lead = std::countl_zero(integer);
  const uint64_t normalized = integer << lead;
  return round_normalized<Precision>(normalized * normalized, -2 * lead, false);
}

// An integer below 2^32 in a format of 32 or more bits; its significand's
// low 32 bits are 0.
template <int Precision>
AGC_EXACT_INLINE constexpr value from_narrow_integer(uint32_t integer) {
  static_assert(Precision >= 32);
  return from_integer<Precision>(integer);
}

struct wide {
  uint64_t high, low;
};

// The 128-bit product, from 32-bit halves (the 32-bit targets have no
// wider multiplication).
AGC_EXACT_INLINE constexpr wide multiply_wide(uint64_t a, uint64_t b) {
  const uint64_t al = static_cast<uint32_t>(a), ah = a >> 32;
  const uint64_t bl = static_cast<uint32_t>(b), bh = b >> 32;
  const uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
  const uint64_t middle = (ll >> 32) + static_cast<uint32_t>(lh) +
                          static_cast<uint32_t>(hl);
  return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32),
          (middle << 32) | static_cast<uint32_t>(ll)};
}

// The product of significands in [2^63, 2^64) lies in [2^126, 2^128).  Of
// significands of 32 bits or fewer only the high halves are set, and their
// product is exact in 64 bits.  Neither operand may be 0.
template <int Precision>
AGC_EXACT_INLINE constexpr value multiply_nonzero(value a, value b) {
  if constexpr (Precision <= 32) {
    return round_normalized<Precision>((a.significand >> 32) * (b.significand >> 32),
                                       a.exponent + b.exponent + 64, false);
  } else {
    const wide product = multiply_wide(a.significand, b.significand);
    return round_normalized<Precision>(product.high, a.exponent + b.exponent + 64,
                                       product.low != 0);
  }
}

template <int Precision>
AGC_EXACT_INLINE constexpr value multiply(value a, value b) {
  if (a.significand == 0 || b.significand == 0) return kZero;
  return multiply_nonzero<Precision>(a, b);
}

// The sum of nonzero a and b, where a has the larger exponent.
template <int Precision>
AGC_EXACT_INLINE constexpr value add_ordered(const value &a, const value &b) {
  // Both halved so that the sum fits; a's lowest bit is 0 (Precision < 64),
  // and b's bits shifted out lie below the rounding position, where only
  // whether any is set matters.
  // The low 64 - Precision bits of a significand are 0, so a shift by no
  // more than that loses nothing; a running mean's new term mostly lies
  // that close to it.
  const auto shift = static_cast<uint32_t>(a.exponent - b.exponent) + 1;
  uint64_t low = 0;
  bool sticky = false;
  if (shift <= 64 - Precision) {
    low = b.significand >> shift;
  } else if (shift < 64) {
    low = b.significand >> shift;
    sticky = (low << shift) != b.significand;
  } else {
    sticky = true;
  }
  return round_normalized<Precision>((a.significand >> 1) + low, a.exponent + 1,
                                     sticky);
}

// Neither operand may be 0.  Each order its own copy of the code: a branch
// costs fewer instructions than moving three pairs of values.
template <int Precision>
AGC_EXACT_INLINE constexpr value add_nonzero(const value &a, const value &b) {
  return a.exponent < b.exponent ? add_ordered<Precision>(b, a)
                                 : add_ordered<Precision>(a, b);
}

template <int Precision>
AGC_EXACT_INLINE constexpr value add(value a, value b) {
  if (b.significand == 0) return a;
  if (a.significand == 0) return b;
  return add_nonzero<Precision>(a, b);
}

// Largest divisor of divide().
inline constexpr uint32_t kMaxDivisor = 511;

// ceil(2^(63 + w) / n) with w = bit_width(n - 1): in [2^63, 2^64).
constexpr uint64_t reciprocal_of(uint32_t n) {
  const auto w = static_cast<uint32_t>(std::bit_width(n - 1));
  // Long division of 2^(63 + w) in two 32-bit steps.
  const uint64_t upper = uint64_t{1} << (31 + w);
  const uint64_t q1 = upper / n, r1 = upper % n;
  const uint64_t q0 = (r1 << 32) / n, r0 = (r1 << 32) % n;
  return (q1 << 32) + q0 + (r0 != 0);
}

inline constexpr auto kReciprocals = [] {
  std::array<uint64_t, kMaxDivisor + 1> table{};
  for (uint32_t n = 1; n <= kMaxDivisor; ++n) table[n] = reciprocal_of(n);
  return table;
}();

// a / n, 1 <= n <= kMaxDivisor.  With r the reciprocal above and e < 1 its
// excess over 2^(63 + w) / n, the 128-bit product a.significand * r is
// 2^73 (q + j / n) + a.significand * e, where q + j / n (0 <= j < n) is
// the exact quotient scaled by 2^(w - 10).  The last term is below 2^64,
// under 2^73 / n for n < 512: so the product's bits from 73 up are q, and
// its bits 64 to 72 are all 0 exactly when j is 0, when the division is
// exact.  q has 54 or 55 bits, enough to round to 53 or fewer: with bits 0
// to 8 replaced by whether any is set, the high half is q's bits in
// [2^62, 2^64) and a sticky bit below the rounding.
template <int Precision>
AGC_EXACT_INLINE constexpr value quotient(uint64_t high, int32_t exponent,
                                          uint32_t n) {
  static_assert(Precision <= 53);
  const auto w = static_cast<int32_t>(std::bit_width(n - 1));
  return round_normalized<Precision>(high & ~uint64_t{0x1FF}, exponent + 1 - w,
                                     (high & 0x1FF) != 0);
}

// The same for a significand whose low 32 bits are 0 (from_narrow_integer,
// and every value of 32 bits or fewer), where two of multiply_wide's four
// partial products are 0 and the high half of the product is the same from
// the other two.
template <int Precision>
AGC_EXACT_INLINE constexpr value divide_narrow(value a, uint32_t n) {
  if (a.significand == 0) return kZero;
  const uint64_t top = a.significand >> 32, r = kReciprocals[n];
  return quotient<Precision>(
      top * (r >> 32) + ((top * static_cast<uint32_t>(r)) >> 32), a.exponent, n);
}

template <int Precision>
AGC_EXACT_INLINE constexpr value divide(value a, uint32_t n) {
  if constexpr (Precision <= 32) {
    return divide_narrow<Precision>(a, n);
  } else {
    if (a.significand == 0) return kZero;
    return quotient<Precision>(multiply_wide(a.significand, kReciprocals[n]).high,
                               a.exponent, n);
  }
}

// The packed forms, for values in the normal range.
AGC_EXACT_INLINE double to_double(value v) {
  if (v.significand == 0) return 0.0;
  const auto biased = static_cast<uint64_t>(v.exponent + 63 + 1023);
  return std::bit_cast<double>((biased << 52) |
                               ((v.significand >> 11) & ((uint64_t{1} << 52) - 1)));
}

// Truncated toward zero, saturating at 2^32 - 1.
AGC_EXACT_INLINE uint32_t truncate_to_uint32(value v) {
  if (v.significand == 0 || v.exponent < -63) return 0;
  if (v.exponent >= 32 - 63) return UINT32_MAX;
  return static_cast<uint32_t>(v.significand >> -v.exponent);
}

// A zero or normal double rounded to `Precision` bits.  Rounding a
// correctly rounded quotient, sum, product or square root of binary32
// values again from 53 bits to 24 gives the binary32 operation's result
// (53 >= 2 * 24 + 2), so the single-precision forms of such values can
// come from their double-precision ones.
template <int Precision>
constexpr value from_double(double number) {
  const auto bits = std::bit_cast<uint64_t>(number);
  const auto biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
  if (biased == 0) return kZero;
  const uint64_t significand =
      ((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52)) << 11;
  return round_normalized<Precision>(significand, biased - 1023 - 63, false);
}

// a / n for a whole number 1 <= n < 2^24, with the bits of the float
// division a / float(n): the gain ramp's increment over the frames left,
// worked out at every cut, which without floating-point hardware would be
// a library call each time.  A normal a and n up to kMaxDivisor go through
// the reciprocals above; the quotient, at least a / 2^9, stays normal when
// a's biased exponent is at least 10.  Anything else takes the division
// of floats, n being exact as a float.
AGC_EXACT_INLINE float divide_by_count(float a, uint32_t n) {
  const auto bits = std::bit_cast<uint32_t>(a);
  const uint32_t biased = (bits >> 23) & 0xFF;
  if (n - 1 >= kMaxDivisor || biased < 10 || biased == 255)
    return integer::divide(a, integer::to_float(static_cast<int32_t>(n)));
  const value q = divide_narrow<24>(
      {uint64_t{(bits & integer::kFraction) | integer::kImplicit} << 40,
       static_cast<int32_t>(biased) - 127 - 23 - 40},
      n);
  const auto quotient_biased = static_cast<uint32_t>(q.exponent + 63 + 127);
  return std::bit_cast<float>(
      (bits & integer::kSign) | (quotient_biased << 23) |
      (static_cast<uint32_t>(q.significand >> 40) & integer::kFraction));
}

}  // namespace agc::exact::unpacked

namespace agc::exact {

// The selected form of the division by a count.
AGC_EXACT_INLINE float divide_by_count(float a, uint32_t n) {
  if constexpr (AGC_INTEGER_ARITHMETIC) return unpacked::divide_by_count(a, n);
  return a / static_cast<float>(n);
}

}  // namespace agc::exact

#endif
