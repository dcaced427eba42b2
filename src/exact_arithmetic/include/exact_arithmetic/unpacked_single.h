// SPDX-License-Identifier: BSD-3-Clause
// Binary32 products and sums on unpacked values, for chains of operations
// that would otherwise unpack and pack every intermediate result.
//
// A value is its sign, its biased exponent and a 32-bit mantissa with the
// leading 1 at bit 31 and the 8 bits below the 24 significant ones clear:
// a product of two mantissas is one 32x32->64 multiplication whose high
// word holds the result, a sum needs no more than one 32-bit word, and the
// rounding works on the word in place.  A zero is a mantissa of 0 with
// exponent 0.
//
// The operations do not check the range of their results.  Each rounds its
// exact result to nearest even exactly as the IEEE operation does, so the
// results are the IEEE ones for every chain whose operands and results are
// normal numbers or zeros; a caller bounds the exponents of its operands so
// that no result can leave the normal range, and treats a zero result of a
// sum (whose sign the IEEE rules fix) itself.
#ifndef AGC_EXACT_ARITHMETIC_UNPACKED_SINGLE_H
#define AGC_EXACT_ARITHMETIC_UNPACKED_SINGLE_H

#include <bit>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"

namespace agc::exact::single {

struct value {
  uint32_t sign;      // 0 or the sign bit
  int32_t exponent;   // biased as in binary32
  uint32_t mantissa;  // in [2^31, 2^32), low 8 bits 0; or 0 for a zero
};

inline constexpr value kZero{0, 0, 0};
inline constexpr uint32_t kLeading = 0x80000000u;

// False for zeros, subnormals, infinities and NaNs.
AGC_EXACT_INLINE bool unpack(float number, value &unpacked) {
  const uint32_t bits = integer::bits_of(number);
  const uint32_t exponent = integer::exponent_of(bits);
  unpacked = {bits & integer::kSign, static_cast<int32_t>(exponent),
              (bits << 8) | kLeading};
  return integer::is_normal(exponent);
}

// For a normal number: the leading 1 at bit 23 carries the exponent field
// up by one, which `exponent - 1` takes back.
AGC_EXACT_INLINE float pack(value v) {
  return integer::from_bits(
      integer::pack(v.sign, v.exponent, v.mantissa >> 8));
}

AGC_EXACT_INLINE value negate(value v) {
  return {v.sign ^ integer::kSign, v.exponent, v.mantissa};
}

// Twice v, exact for a normal number or a zero (whose exponent grows
// harmlessly: an exponent below 26 never reaches a sum's result).
AGC_EXACT_INLINE value doubled(value v) {
  return {v.sign, v.exponent + 1, v.mantissa};
}

// Rounds x (bit 31 set) to its top 24 bits, to nearest even; bit 0 may
// stand for anything set below it.  A carry out of the word makes the
// mantissa 2^32, which is 2^31 of the next exponent.
AGC_EXACT_INLINE uint32_t round_in_place(uint32_t x, int32_t &exponent) {
  const uint32_t rounded = x + (0x7Fu + ((x >> 8) & 1u));
  if (rounded < x) {
    ++exponent;
    return kLeading;
  }
  return rounded & ~0xFFu;
}

// The exact integer (which must not be 0) as a value: for magnitudes up to
// 2^24 exact, beyond them rounded as the conversion to float rounds.
template <bool MayRound>
AGC_EXACT_INLINE value from_integer(int32_t integer) {
  const uint32_t sign = static_cast<uint32_t>(integer) & integer::kSign;
  const uint32_t magnitude =
      sign ? 0u - static_cast<uint32_t>(integer) : static_cast<uint32_t>(integer);
  const int lead = std::countl_zero(magnitude);
  int32_t exponent = 158 - lead;
  uint32_t mantissa = magnitude << lead;
  if constexpr (MayRound) mantissa = round_in_place(mantissa, exponent);
  return {sign, exponent, mantissa};
}

// The product of mantissas in [2^31, 2^32) lies in [2^62, 2^64): its high
// word, moved up by one bit when bit 63 is clear, with the low word as a
// sticky bit.
AGC_EXACT_INLINE value multiply(value a, value b) {
  const uint64_t product = uint64_t{a.mantissa} * b.mantissa;
  auto high = static_cast<uint32_t>(product >> 32);
  auto low = static_cast<uint32_t>(product);
  int32_t exponent = a.exponent + b.exponent - 126;
  if ((high & kLeading) == 0) {
    high = (high << 1) | (low >> 31);
    low <<= 1;
    --exponent;
  }
  high |= static_cast<uint32_t>(low != 0);
  const uint32_t mantissa = round_in_place(high, exponent);
  return {a.sign ^ b.sign, exponent, mantissa};
}

// The sum of a and b, where a has the larger exponent.  Both mantissas
// are halved, so that a sum of two fits the word, and seven guard bits
// remain below each; bits of the smaller operand shifted out beyond them
// only matter as a sticky bit, jammed into its lowest bit.
AGC_EXACT_INLINE value add_ordered(const value &a, const value &b) {
  const auto distance = static_cast<uint32_t>(a.exponent - b.exponent);
  // b lies below a quarter of a's last place, too little to move a's
  // rounding even when a is a power of two and b is subtracted.  A zero b,
  // exponent 0, lies this far below every operand a caller passes with it.
  if (distance >= 26) return a;
  const uint32_t half_a = a.mantissa >> 1, half_b = b.mantissa >> 1;
  uint32_t shifted_b = half_b >> distance;
  shifted_b |= static_cast<uint32_t>((shifted_b << distance) != half_b);
  uint32_t sum;
  uint32_t sign = a.sign;
  if (a.sign == b.sign) {
    sum = half_a + shifted_b;
  } else {
    // Below zero only for equal exponents, where nothing was shifted out
    // and the difference is exact.
    sum = half_a - shifted_b;
    if (static_cast<int32_t>(sum) < 0) {
      sum = 0u - sum;
      sign = b.sign;
    }
  }
  if (sum == 0) return kZero;  // an exact cancellation gives +0
  // Cancellation of more than two bits only happens with distance 0 or 1,
  // where no bit of b was shifted out, so the shift below is exact.
  const int lead = std::countl_zero(sum);
  int32_t exponent = a.exponent + 1 - lead;
  const uint32_t mantissa = round_in_place(sum << lead, exponent);
  return {sign, exponent, mantissa};
}

// Each order its own copy of the code: a branch costs fewer instructions
// than moving three pairs of values.
AGC_EXACT_INLINE value add(const value &a, const value &b) {
  return a.exponent < b.exponent ? add_ordered(b, a) : add_ordered(a, b);
}

// Truncated toward zero and saturated to the 16- or 32-bit range, as
// to_sample does with the packed value; v is a normal number or a zero.
template <typename Sample>
AGC_EXACT_INLINE Sample truncate(value v) {
  constexpr int32_t kBits = sizeof(Sample) * 8;
  constexpr uint32_t kLargest = (uint32_t{1} << (kBits - 1)) - 1;
  if (v.exponent < 127) return 0;  // |v| < 1, zero included
  if (v.exponent >= 127 + kBits - 1)
    return static_cast<Sample>(v.sign ? kLargest + 1 : kLargest);
  const uint32_t magnitude = v.mantissa >> (158 - v.exponent);
  return static_cast<Sample>(v.sign ? 0u - magnitude : magnitude);
}

// fl(float(sample) * gain), the product of a 16- or 32-bit sample as the
// gain ramp scales it, from the integer itself: its conversion to float
// (exact for 16 bits, rounded as the conversion rounds for 32) never
// packs.  A sample's biased exponent lies in [127, 158], so for a gain's
// in [1, 221] the product and its rounding stay normal; other gains, rare,
// take the float operations.
template <typename Sample>
AGC_EXACT_INLINE float scale_sample(Sample sample, float gain) {
  const uint32_t gain_bits = integer::bits_of(gain);
  const uint32_t gain_exponent = integer::exponent_of(gain_bits);
  if (gain_exponent - 1 >= 221)
    return integer::multiply(integer::to_float(sample), gain);
  if (sample == 0) return integer::from_bits(gain_bits & integer::kSign);
  const value x = from_integer<(sizeof(Sample) > 2)>(sample);
  const value g{gain_bits & integer::kSign, static_cast<int32_t>(gain_exponent),
                (gain_bits << 8) | kLeading};
  return pack(multiply(x, g));
}

}  // namespace agc::exact::single

namespace agc::exact {

// The selected form of a sample's product with a gain.
template <typename Sample>
AGC_EXACT_INLINE float scale_sample(Sample sample, float gain) {
  if constexpr (AGC_INTEGER_ARITHMETIC) return single::scale_sample(sample, gain);
  return to_float(sample) * gain;
}

}  // namespace agc::exact

#endif
