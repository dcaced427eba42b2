// SPDX-License-Identifier: BSD-3-Clause
// Whole parts of square roots, for the levels the gain control and the
// levelling report: truncate_to_uint32(std::sqrt(x)) to the bit, without
// the library's square root, a long routine on targets without
// floating-point hardware, where it can be avoided.
#ifndef AGC_AGC_TRUNCATED_SQUARE_ROOT_H
#define AGC_AGC_TRUNCATED_SQUARE_ROOT_H

#include <bit>
#include <cmath>
#include <cstdint>

#include "agc/saturating_conversions.h"

namespace agc {

// The largest k with k * k <= n.
constexpr uint32_t integer_square_root(uint32_t n) {
  uint32_t root = 0;
  for (uint32_t bit = uint32_t{1} << 30; bit != 0; bit >>= 2) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return root;
}
static_assert(integer_square_root(3) == 1 && integer_square_root(4) == 2);
static_assert(integer_square_root(uint32_t{1} << 30) == 32768);
static_assert(integer_square_root(UINT32_MAX) == 65535);

// truncate_to_uint32(std::sqrt(x)).  On targets without floating-point
// hardware a finite x >= 0 below 2^32 takes the whole part n of x and
// k = integer_square_root(n): sqrt(x) >= k, and unless n = (k + 1)^2 - 1,
// x < (k + 1)^2 - 1, so sqrt(x) < k + 1 - 1 / (2 (k + 1)), at least 2^-17
// below k + 1 (at most 2^16), which the rounded root, whose last place is
// 2^-37 at most, cannot reach: the result is k.  Below 1 (n = 0) the root is below
// 1 - 2^-54 and rounds below 1.  The rest takes the square root.
inline uint32_t truncated_square_root(double x) {
#if AGC_INTEGER_ARITHMETIC
  const auto bits = std::bit_cast<uint64_t>(x);
  const auto biased = static_cast<uint32_t>(bits >> 52);  // sign included
  if (biased < 1023) return 0;                             // +0 to 1 - 2^-53
  if (biased < 1023 + 32) {
    const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) |
                                 (uint64_t{1} << 52);
    const auto whole = static_cast<uint32_t>(significand >> (52 + 1023 - biased));
    const uint32_t root = integer_square_root(whole);
    if (whole != (root + 1) * (root + 1) - 1) return root;
  }
#endif
  return truncate_to_uint32(std::sqrt(x));
}

}  // namespace agc

#endif
