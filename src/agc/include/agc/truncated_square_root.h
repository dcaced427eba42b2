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
#include <limits>
#include <type_traits>

#include "agc/saturating_conversions.h"

namespace agc {

// The largest k with k * k <= n, for 32- or 64-bit n (the 32-bit form
// stays in single words on 32-bit targets).
template <typename Word>
constexpr uint32_t integer_square_root(Word n) {
  static_assert(std::is_same_v<Word, uint32_t> || std::is_same_v<Word, uint64_t>);
  Word root = 0;
  for (Word bit = Word{1} << (std::numeric_limits<Word>::digits - 2); bit != 0;
       bit >>= 2) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return static_cast<uint32_t>(root);
}
static_assert(integer_square_root(uint32_t{3}) == 1 &&
              integer_square_root(uint32_t{4}) == 2);
static_assert(integer_square_root(uint32_t{1} << 30) == 32768);
static_assert(integer_square_root(UINT32_MAX) == 65535);
static_assert(integer_square_root(UINT64_MAX) == UINT32_MAX);
static_assert(integer_square_root(uint64_t{1} << 62) == uint32_t{1} << 31);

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

// Whether every x in [low, high] (0 <= low <= high) has the same
// truncate_to_uint32(std::sqrt(x)), stored in `root`; false where that
// cannot be told at once.  Below 2^32 the result never decreases as x
// grows, so the two ends tell.  From 2^32 up to 2^64, with k the integer
// square root of low's whole part, every root is at least k, and when
// high's whole part is more than 2^12 below (k + 1)^2 every root is below
// k + 1 - 2^12 / (2 (k + 1)) <= k + 1 - 2^-21, the spacing of doubles just
// below k + 1 <= 2^32: its rounding stays below k + 1.
inline bool truncated_square_root_between(double low, double high,
                                          uint32_t &root) {
  if (high < 0x1p32) {
    root = truncated_square_root(low);
    return truncated_square_root(high) == root;
  }
  if (!(low >= 0x1p32 && high < 0x1p64)) return false;
  const uint32_t k = integer_square_root(static_cast<uint64_t>(low));
  if (k == UINT32_MAX) return false;
  const uint64_t next_square = (uint64_t{k} + 1) * (uint64_t{k} + 1);
  const auto whole_high = static_cast<uint64_t>(high);
  if (whole_high >= next_square || next_square - whole_high <= 4096)
    return false;
  root = k;
  return true;
}

}  // namespace agc

#endif
