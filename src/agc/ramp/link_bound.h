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

/* The bound for a frame cut to `gain` whose next frame has the entry
 * `entry` (the bits of a positive gain); kDivide where the sums of the
 * derivation would not be exact in double precision or the increment is
 * not a normal number of moderate size. */
inline link_bound link_bound_for(float gain, int32_t entry) {
  const link_bound divide{0, 0, link_bound::kDivide, 0};
  const auto e_bits = static_cast<uint32_t>(entry);
  const float e = std::bit_cast<float>(e_bits);
  const uint32_t e_exponent = e_bits >> 23, q_exponent = exponent_bits(gain);
  if (e_exponent < 2 || e_exponent > 253 || q_exponent < 1 ||
      q_exponent > 253 || std::bit_cast<uint32_t>(gain) >> 31)
    return divide;
  const uint32_t gap =
      e_exponent > q_exponent ? e_exponent - q_exponent : q_exponent - e_exponent;
  if (gap > 20) return divide;
  // fl(Q + D) >= e exactly when Q + D reaches the midpoint below e (the
  // midpoint itself rounds up to e when e's last bit is even).
  const double midpoint =
      (static_cast<double>(std::bit_cast<float>(e_bits - 1)) +
       static_cast<double>(e)) *
      0.5;
  const bool strictly = (e_bits & 1u) != 0;
  const double least = midpoint - static_cast<double>(gain);  // exact
  float increment = static_cast<float>(least);
  const double rounded = static_cast<double>(increment);
  if (rounded < least || (strictly && rounded == least))
    increment = float_above(increment);
  const uint32_t d_exponent = exponent_bits(increment);
  if (d_exponent < 27 || d_exponent > 227) return divide;
  // fl(z) >= increment exactly when z reaches the midpoint below it.
  const double bound = (static_cast<double>(float_below(increment)) +
                        static_cast<double>(increment)) *
                       0.5;
  const auto b_bits = std::bit_cast<uint64_t>(bound);
  const uint64_t significand = (b_bits & 0xFFFFFFFFFFFFFull) | (1ull << 52);
  if (significand & ((1ull << 26) - 1)) return divide;  // more than 27 bits
  const auto b_exponent = static_cast<int32_t>((b_bits >> 52) & 0x7FFu);
  const uint8_t flags =
      ((b_bits >> 63) != 0 ? link_bound::kNegative : 0) |
      ((std::bit_cast<uint32_t>(increment) & 1u) == 0
           ? link_bound::kReachedAtBound
           : 0);
  return {static_cast<uint32_t>(significand >> 26),
          static_cast<int16_t>(b_exponent - 1075 + 26), link_bound::kBounded,
          flags};
}

inline int bit_length(uint64_t value) { return 64 - std::countl_zero(value); }

/* Whether v / frames reaches the bound, for a normal v; exact. */
inline bool reaches_bound(const link_bound &bound, float v, uint32_t frames) {
  const auto v_bits = std::bit_cast<uint32_t>(v);
  const bool v_negative = (v_bits >> 31) != 0;
  if (v_negative != ((bound.flags & link_bound::kNegative) != 0))
    return !v_negative;
  // Magnitudes: |v| = v_mantissa * 2^(v_exponent), the bound's times
  // frames = product * 2^(bound.exponent); compared by their top bits'
  // places, then aligned.
  const uint64_t v_mantissa = (v_bits & 0x7FFFFFu) | 0x800000u;
  const int32_t v_top = static_cast<int32_t>((v_bits >> 23) & 0xFFu) - 150 + 24;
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

}  // namespace agc::ramp

#endif
