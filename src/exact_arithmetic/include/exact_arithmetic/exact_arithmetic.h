// SPDX-License-Identifier: BSD-3-Clause
// Floating-point operations of the signal path, each returning exactly the
// bits of the IEEE operation (round to nearest even, every operation rounded
// on its own).
//
// On a CPU without floating-point hardware every float or double operation
// is a call into the compiler's soft-float library, which handles every
// special case on every call.  The `integer` routines below compute the
// same results with a few integer instructions for the values the signal
// path meets (normal numbers and zeros, results in the normal range) and
// hand anything else to the IEEE operation itself, so they are exact for
// every input.  The `plain` routines are the IEEE operations as written.
// The build picks one set (AGC_INTEGER_ARITHMETIC, on by default for
// targets without an FPU); both stay compiled so that tests can compare
// them on any machine.
#ifndef AGC_EXACT_ARITHMETIC_EXACT_ARITHMETIC_H
#define AGC_EXACT_ARITHMETIC_EXACT_ARITHMETIC_H

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// The integer routines are short and sit in inner loops, where a call
// would cost as much as the routine.
#define AGC_EXACT_INLINE [[gnu::always_inline]] inline

namespace agc::exact {

namespace plain {

inline float multiply(float a, float b) { return a * b; }
inline float add(float a, float b) { return a + b; }
inline float subtract(float a, float b) { return a - b; }
inline float divide(float a, float b) { return a / b; }
inline float to_float(int32_t value) { return static_cast<float>(value); }
inline float unsigned_to_float(uint32_t value) {
  return static_cast<float>(value);
}
inline bool magnitude_exceeds(float value, float limit) {
  return std::fabs(value) > limit;
}
inline bool less_or_equal(float a, float b) { return a <= b; }
inline bool less(float a, float b) { return a < b; }

// Truncates toward zero; values at or beyond the 32-bit range give its
// limits and NaN gives 0, where a plain cast would be undefined.
inline int32_t truncate_to_int32(float value) {
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  if (value != value) return 0;
  return static_cast<int32_t>(value);
}

// The same, then saturated to the 16-bit range.
inline int16_t truncate_to_int16(float value) {
  const int32_t wide = truncate_to_int32(value);
  if (wide > std::numeric_limits<int16_t>::max())
    return std::numeric_limits<int16_t>::max();
  if (wide < std::numeric_limits<int16_t>::min())
    return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(wide);
}

}  // namespace plain

namespace integer {

// Binary32 fields: 1 sign bit, 8 exponent bits (bias 127), 23 fraction
// bits with an implicit leading 1 for normal numbers (exponent 1..254).
inline constexpr uint32_t kSign = 0x80000000u;
inline constexpr uint32_t kImplicit = 0x00800000u;
inline constexpr uint32_t kFraction = 0x007FFFFFu;

AGC_EXACT_INLINE uint32_t bits_of(float value) { return std::bit_cast<uint32_t>(value); }
AGC_EXACT_INLINE float from_bits(uint32_t bits) { return std::bit_cast<float>(bits); }
AGC_EXACT_INLINE uint32_t exponent_of(uint32_t bits) { return (bits >> 23) & 0xFFu; }
AGC_EXACT_INLINE bool is_zero(uint32_t bits) { return (bits << 1) == 0; }

// Rounds to nearest even after removing the low `Dropped` bits.
template <unsigned Dropped>
AGC_EXACT_INLINE uint32_t round_off(uint32_t value) {
  constexpr uint32_t kRest = (1u << Dropped) - 1;
  const uint32_t kept = value >> Dropped;
  // Adding just under a half, plus the kept part's lowest bit, carries
  // exactly when the rest is above a half or a half with an odd kept part.
  return kept + (((value & kRest) + (kRest >> 1) + (kept & 1u)) >> Dropped);
}

// A normal number from its sign, biased exponent and 24-bit mantissa
// (implicit bit set).  A mantissa that rounding carried to 2^24 moves into
// the exponent by the addition itself.
AGC_EXACT_INLINE uint32_t pack(uint32_t sign, int32_t exponent, uint32_t mantissa) {
  return sign | ((static_cast<uint32_t>(exponent - 1) << 23) + mantissa);
}

AGC_EXACT_INLINE bool is_normal(uint32_t exponent) { return exponent - 1 < 254; }

// A rounded result as its biased exponent, not yet range-checked, and its
// 24-bit mantissa, which rounding may have carried to 2^24.
struct rounded_result {
  int32_t exponent;
  uint32_t mantissa;
};

// The sum (same_sign) or difference of the mantissas of a and b, where
// |a| >= |b|, a has biased exponent ea and b's lies `distance` < 26 below
// it.  An exact cancellation gives mantissa 0.
AGC_EXACT_INLINE rounded_result round_sum(uint32_t ma, int32_t ea,
                                          uint32_t mb, uint32_t distance,
                                          bool same_sign) {
  // Six guard bits below each mantissa; bits of b shifted out beyond them
  // only matter as a sticky bit.
  const uint32_t wide_a = ma << 6;
  const uint32_t wide_b = mb << 6;
  uint32_t shifted_b = wide_b >> distance;
  shifted_b |= (shifted_b << distance) != wide_b;
  int32_t exponent = ea;
  uint32_t sum;
  if (same_sign) {
    sum = wide_a + shifted_b;
    if (sum >> 30) {  // carried into a 25th bit
      sum = (sum >> 1) | (sum & 1u);
      ++exponent;
    }
  } else {
    sum = wide_a - shifted_b;
    // Cancellation of more than one bit only happens with distance 0 or 1,
    // where no bit of b was shifted out, so the shift below is exact.
    const int shift = std::countl_zero(sum) - 2;
    sum <<= shift;
    exponent -= shift;
  }
  return {exponent, round_off<6>(sum)};
}

// Results below the normal range, or overflowing it, are left to the IEEE
// operation.
AGC_EXACT_INLINE bool leaves_normal_range(const rounded_result &result) {
  return result.exponent <= 0 ||
         result.exponent + static_cast<int32_t>(result.mantissa >> 24) >= 255;
}

AGC_EXACT_INLINE float multiply(float a, float b) {
  const uint32_t ua = bits_of(a), ub = bits_of(b);
  const uint32_t ea = exponent_of(ua), eb = exponent_of(ub);
  const uint32_t sign = (ua ^ ub) & kSign;
  if (!is_normal(ea) || !is_normal(eb)) {
    // A zero times a normal number is a zero of the product's sign.
    if ((is_zero(ua) && is_normal(eb)) || (is_zero(ub) && is_normal(ea)))
      return from_bits(sign);
    return a * b;
  }
  // Both mantissas with their leading 1 at bit 31: the product's high
  // word holds 31 or 32 significant bits, the low word only a sticky bit.
  const uint64_t wide =
      uint64_t{(ua << 8) | kSign} * ((ub << 8) | kSign);
  auto high = static_cast<uint32_t>(wide >> 32);
  const bool low = static_cast<uint32_t>(wide) != 0;
  rounded_result product{static_cast<int32_t>(ea + eb) - 127, 0};
  if (high >> 31) {
    ++product.exponent;
    high = (high >> 1) | (high & 1u);
  }
  // Now in [2^30, 2^31): 24 kept bits above 7 dropped ones.
  product.mantissa = round_off<7>(high | low);
  if (leaves_normal_range(product)) return a * b;
  return from_bits(pack(sign, product.exponent, product.mantissa));
}

// The sum of the values of bits ua and ub, |a| >= |b|; a + b is the IEEE
// operation for what the integers leave to it.
AGC_EXACT_INLINE float add_ordered(uint32_t ua, uint32_t ub, float a, float b) {
  const uint32_t ea = exponent_of(ua), eb = exponent_of(ub);
  if (is_zero(ub)) {
    if (!is_zero(ua)) return is_normal(ea) ? from_bits(ua) : a + b;
    return from_bits(ua & ub);  // -0 only when both are -0
  }
  if (!is_normal(ea) || !is_normal(eb)) return a + b;
  const uint32_t distance = ea - eb;
  // b lies below a quarter of a's last place, too little to move a's
  // rounding even when a is a power of two and b is subtracted.
  if (distance >= 26) return from_bits(ua);
  const rounded_result sum =
      round_sum((ua & kFraction) | kImplicit, static_cast<int32_t>(ea),
                (ub & kFraction) | kImplicit, distance,
                ((ua ^ ub) & kSign) == 0);
  if (sum.mantissa == 0) return 0.0f;  // exact cancellation gives +0
  if (leaves_normal_range(sum)) return a + b;
  return from_bits(pack(ua & kSign, sum.exponent, sum.mantissa));
}

// Each order its own copy of the code: a branch costs fewer instructions
// than swapping the operands.
AGC_EXACT_INLINE float add(float a, float b) {
  const uint32_t ua = bits_of(a), ub = bits_of(b);
  return (ua & ~kSign) < (ub & ~kSign) ? add_ordered(ub, ua, a, b)
                                       : add_ordered(ua, ub, a, b);
}

AGC_EXACT_INLINE float subtract(float a, float b) {
  // Negating b is exact, except that a NaN keeps its sign in a - b.
  if (exponent_of(bits_of(b)) == 255) return a - b;
  return add(a, from_bits(bits_of(b) ^ kSign));
}

// A magnitude of up to 32 bits with the given sign, rounded to a float.
AGC_EXACT_INLINE float signed_magnitude_to_float(uint32_t sign,
                                                 uint32_t magnitude) {
  if (magnitude == 0) return from_bits(sign);
  const int top = 31 - std::countl_zero(magnitude);  // bit index of the MSB
  const int32_t exponent = 127 + top;
  if (top <= 23) return from_bits(pack(sign, exponent, magnitude << (23 - top)));
  return from_bits(pack(sign, exponent, round_off<8>(magnitude << (31 - top))));
}

AGC_EXACT_INLINE float to_float(int32_t value) {
  if (value == 0) return 0.0f;
  const uint32_t sign = static_cast<uint32_t>(value) & kSign;
  const uint32_t magnitude =
      sign ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return signed_magnitude_to_float(sign, magnitude);
}

AGC_EXACT_INLINE float unsigned_to_float(uint32_t value) {
  return signed_magnitude_to_float(0, value);
}

// For the values of the signal path, non-NaN magnitudes and a positive
// finite limit, comparing the bit patterns orders them like the numbers.
AGC_EXACT_INLINE bool magnitude_exceeds(float value, float limit) {
  const uint32_t magnitude = bits_of(value) & ~kSign, l = bits_of(limit);
  if (magnitude > 0x7F800000u || l >= 0x7F800000u)
    return plain::magnitude_exceeds(value, limit);
  return magnitude > l;
}

// a <= b on the bits: magnitudes order like their bit patterns, so with
// the negative ones' reversed every value has its place, both zeros the
// same; a NaN is ordered with nothing.
AGC_EXACT_INLINE int32_t order_place(uint32_t u) {
  const uint32_t m = u & ~kSign;
  return (u & kSign) ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
}

AGC_EXACT_INLINE bool is_nan_bits(uint32_t u) { return (u & ~kSign) > 0x7F800000u; }

AGC_EXACT_INLINE bool less_or_equal(float a, float b) {
  const uint32_t ua = bits_of(a), ub = bits_of(b);
  if (is_nan_bits(ua) || is_nan_bits(ub)) return false;
  return order_place(ua) <= order_place(ub);
}

AGC_EXACT_INLINE bool less(float a, float b) {
  const uint32_t ua = bits_of(a), ub = bits_of(b);
  if (is_nan_bits(ua) || is_nan_bits(ub)) return false;
  return order_place(ua) < order_place(ub);
}

AGC_EXACT_INLINE int32_t truncate_to_int32(float value) {
  const uint32_t u = bits_of(value);
  const uint32_t e = exponent_of(u);
  if (e < 127) return 0;  // |value| < 1, zeros and subnormals included
  if (e >= 127 + 31) {
    if (e == 255 && (u & kFraction)) return 0;  // NaN
    return (u & kSign) ? std::numeric_limits<int32_t>::min()
                       : std::numeric_limits<int32_t>::max();
  }
  const uint32_t magnitude = (((u & kFraction) | kImplicit) << 8) >> (158 - e);
  return (u & kSign) ? static_cast<int32_t>(0u - magnitude)
                     : static_cast<int32_t>(magnitude);
}

AGC_EXACT_INLINE int16_t truncate_to_int16(float value) {
  const uint32_t u = bits_of(value);
  const uint32_t e = exponent_of(u);
  if (e < 127) return 0;
  if (e >= 127 + 15) {
    if (e == 255 && (u & kFraction)) return 0;  // NaN
    return (u & kSign) ? std::numeric_limits<int16_t>::min()
                       : std::numeric_limits<int16_t>::max();
  }
  const uint32_t magnitude = ((u & kFraction) | kImplicit) >> (150 - e);
  return static_cast<int16_t>((u & kSign) ? 0u - magnitude : magnitude);
}

}  // namespace integer

#if AGC_INTEGER_ARITHMETIC
namespace selected = integer;
#else
namespace selected = plain;
#endif
using selected::add;
using selected::less;
using selected::less_or_equal;
using selected::magnitude_exceeds;
using selected::multiply;
using selected::subtract;
using selected::to_float;
using selected::unsigned_to_float;
using selected::truncate_to_int16;
using selected::truncate_to_int32;

// A filtered or scaled single-precision value as a sample of the stream:
// truncated toward zero and saturated to the sample type, where a plain
// cast of an out-of-range float would be undefined.  For 16-bit samples
// this clips an overshoot (the high-pass filter's after a full-scale step,
// a gain ramp's under a clip level above full scale) at -32768..32767:
// wrapping the low 16 bits instead would turn it into a full-scale sample
// of the opposite sign, an audible click.
template <typename Sample>
inline Sample to_sample(float value) {
  static_assert(std::is_same_v<Sample, int16_t> ||
                std::is_same_v<Sample, int32_t>);
  if constexpr (std::is_same_v<Sample, int16_t>) {
    return truncate_to_int16(value);
  } else {
    return truncate_to_int32(value);
  }
}

}  // namespace agc::exact

#endif
