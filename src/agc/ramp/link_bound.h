// SPDX-License-Identifier: BSD-3-Clause
/* One link of a sequence of cuts (cut_sequence.h) decided without
 * dividing, for targets without floating-point hardware, where a division
 * is a long library call.  Equals the division and addition it replaces:
 * continues_sequence(exact::add(Q, fl(v / n)), e).
 *
 * From a frame cut to gain Q the next frame's gain is fl(Q + fl(v / n)),
 * with v = fl(T - Q) toward the pass's end gain T and n the frames left;
 * the sequence goes on when that gain reaches the next frame's entry e.
 * The rounded sum never falls as the increment grows, nor the rounded
 * quotient as v / n grows, so the sequence goes on exactly when v / n
 * reaches one bound, which depends only on Q and e: the midpoint between
 * the smallest increment D that lifts fl(Q + D) to e and the float below
 * it (reached at the midpoint itself when that increment's last bit is
 * even, as round to nearest even decides).  Worked out once per frame, the
 * bound turns each link into an exact comparison of v with the bound
 * times n. */
#ifndef AGC_RAMP_LINK_BOUND_H
#define AGC_RAMP_LINK_BOUND_H

#include <algorithm>
#include <bit>
#include <cstdint>

namespace agc::ramp {

/* bound = +-mantissa * 2^exponent; eight bytes, one per frame of a
 * window. */
struct link_bound {
  uint32_t mantissa;  // at most 27 significant bits
  int16_t exponent;
  enum : uint8_t { kUnknown, kBounded, kDivide } state;
  uint8_t flags;
  static constexpr uint8_t kNegative = 1;
  static constexpr uint8_t kReachedAtBound = 2;  // the midpoint rounds up
};

inline float float_above(float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  if (bits == 0x80000000u) return std::bit_cast<float>(1u);  // -0
  return std::bit_cast<float>(bits >> 31 ? bits - 1 : bits + 1);
}

inline float float_below(float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  if (bits == 0u) return std::bit_cast<float>(0x80000001u);  // +0
  return std::bit_cast<float>(bits >> 31 ? bits + 1 : bits - 1);
}

inline uint32_t exponent_bits(float value) {
  return (std::bit_cast<uint32_t>(value) >> 23) & 0xFFu;
}

static_assert(sizeof(link_bound) == 8);

inline int bit_length(uint64_t value) { return 64 - std::countl_zero(value); }

/* The bound for a frame cut to `gain` whose next frame has the entry
 * `entry` (the bits of a positive gain); kDivide where the sums of the
 * derivation would need more than 48 bits or the increment is not a
 * normal number of moderate size.
 *
 * Every value of the derivation is an integer multiple of one unit, the
 * last place of the smallest binade among e, the float below it and Q,
 * halved: so each sum is exact in a 64-bit integer, and without
 * floating-point hardware no step is a library call. */
inline link_bound link_bound_for(float gain, int32_t entry) {
  const link_bound divide{0, 0, link_bound::kDivide, 0};
  const auto e_bits = static_cast<uint32_t>(entry);
  const auto q_bits = std::bit_cast<uint32_t>(gain);
  const auto e_exponent = static_cast<int32_t>(e_bits >> 23);
  const auto q_exponent = static_cast<int32_t>(q_bits >> 23);  // over 255 if negative
  if (e_exponent < 2 || e_exponent > 253 || q_exponent < 1 || q_exponent > 253)
    return divide;
  const int32_t gap = e_exponent > q_exponent ? e_exponent - q_exponent
                                              : q_exponent - e_exponent;
  if (gap > 20) return divide;
  // A positive normal float of these bits in units of 2^(base - 151): its
  // mantissa times 2^(exponent - base + 1), at most 2^(24 + 22).
  const int32_t base = std::min(e_exponent - 1, q_exponent);
  const auto scaled = [base](uint32_t bits) {
    const uint64_t mantissa = (bits & 0x7FFFFFu) | 0x800000u;
    return static_cast<int64_t>(mantissa << ((bits >> 23) - base + 1));
  };
  // fl(Q + D) >= e exactly when Q + D reaches the midpoint below e (the
  // midpoint itself rounds up to e when e's last bit is even); both ends
  // are even multiples of the unit, so the midpoint is a whole one.
  const int64_t midpoint = (scaled(e_bits - 1) + scaled(e_bits)) / 2;
  const bool strictly = (e_bits & 1u) != 0;
  const int64_t least = midpoint - scaled(q_bits);
  if (least == 0) return divide;  // an increment of 0 or below any normal
  // The increment D: the least rounded to a float, to nearest even, then
  // the float above it where that falls short of the least (or reaches it
  // where the midpoint itself does not round up).
  const bool negative = least < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(least)
                                      : static_cast<uint64_t>(least);
  const int shift = bit_length(magnitude) - 24;
  uint64_t mantissa;
  int order;  // of the rounded magnitude against the exact one
  if (shift <= 0) {
    mantissa = magnitude << -shift;
    order = 0;
  } else {
    const uint64_t rest = magnitude & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    mantissa = magnitude >> shift;
    if (rest > half || (rest == half && (mantissa & 1u) != 0)) ++mantissa;
    order = rest == 0 ? 0 : (mantissa << shift) > magnitude ? 1 : -1;
  }
  // The increment is mantissa * 2^(d_exponent - 150), d_exponent biased.
  int32_t d_exponent = base + shift - 1;
  if (mantissa >> 24) {  // rounded up to the next binade
    mantissa >>= 1;
    ++d_exponent;
  }
  const int signed_order = negative ? -order : order;
  if (signed_order < 0 || (strictly && signed_order == 0)) {
    // The float above: one place up in magnitude, or down if negative.
    if (!negative) {
      if (++mantissa >> 24) {
        mantissa >>= 1;
        ++d_exponent;
      }
    } else if (mantissa-- == 0x800000u) {
      mantissa = 0xFFFFFFu;
      --d_exponent;
    }
  }
  if (d_exponent < 27 || d_exponent > 227) return divide;
  // fl(z) >= D exactly when z reaches the midpoint below D: half a place
  // below its magnitude, a quarter at a positive power of two, whose float
  // below lies in the binade beneath; half a place above if negative.
  // Either is a 25-bit odd integer, set with its leading 1 at bit 26.
  const auto m = static_cast<uint32_t>(mantissa);
  uint32_t bound_mantissa;
  int32_t bound_exponent;
  if (negative) {
    bound_mantissa = (2 * m + 1) << 2;
    bound_exponent = d_exponent - 153;
  } else if (m == 0x800000u) {
    bound_mantissa = (4 * m - 1) << 2;
    bound_exponent = d_exponent - 154;
  } else {
    bound_mantissa = (2 * m - 1) << 2;
    bound_exponent = d_exponent - 153;
  }
  const uint8_t flags =
      (negative ? link_bound::kNegative : 0) |
      ((m & 1u) == 0 ? link_bound::kReachedAtBound : 0);
  return {bound_mantissa, static_cast<int16_t>(bound_exponent),
          link_bound::kBounded, flags};
}

/* Whether v / frames reaches the bound, for a normal v of this sign,
 * biased exponent and 24-bit mantissa; exact. */
inline bool reaches_bound(const link_bound &bound, bool v_negative,
                          uint32_t v_exponent, uint64_t v_mantissa,
                          uint32_t frames) {
  if (v_negative != ((bound.flags & link_bound::kNegative) != 0))
    return !v_negative;
  // Magnitudes: |v| = v_mantissa * 2^(v_exponent - 150), the bound's times
  // frames = product * 2^(bound.exponent); compared by their top bits'
  // places, then aligned.
  const int32_t v_top = static_cast<int32_t>(v_exponent) - 150 + 24;
  const uint64_t product = uint64_t{bound.mantissa} * frames;
  const int product_length = bit_length(product);
  const int32_t product_top = bound.exponent + product_length;
  int order;  // of |v| against |bound * frames|
  if (v_top != product_top) {
    order = v_top > product_top ? 1 : -1;
  } else {
    const uint64_t a = product_length > 24 ? v_mantissa << (product_length - 24)
                                           : v_mantissa;
    const uint64_t b = product_length < 24 ? product << (24 - product_length)
                                           : product;
    order = a == b ? 0 : (a > b ? 1 : -1);
  }
  if (v_negative) order = -order;
  return order > 0 ||
         (order == 0 && (bound.flags & link_bound::kReachedAtBound) != 0);
}

inline bool reaches_bound(const link_bound &bound, float v, uint32_t frames) {
  const auto v_bits = std::bit_cast<uint32_t>(v);
  return reaches_bound(bound, (v_bits >> 31) != 0, (v_bits >> 23) & 0xFFu,
                       (v_bits & 0x7FFFFFu) | 0x800000u, frames);
}

}  // namespace agc::ramp

#endif
