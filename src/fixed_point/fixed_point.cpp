// SPDX-License-Identifier: BSD-3-Clause
#include "fixed_point/fixed_point.h"

#include <algorithm>
#include <cstdint>

// Signed overflow is undefined in C++, so everything that may wrap is done
// on uint64_t and converted back, which C++20 defines as modulo 2^64.
// Right shifts of negative values are arithmetic in C++20.

namespace {

int clamp_frac_bits(int32_t frac_bits) {
  return std::clamp<int32_t>(frac_bits, 0, 63);
}

int64_t wrapping_add(int64_t x, int64_t y) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) +
                              static_cast<uint64_t>(y));
}

int64_t wrapping_sub(int64_t x, int64_t y) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) -
                              static_cast<uint64_t>(y));
}

int64_t wrapping_mul(int64_t x, int64_t y) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) *
                              static_cast<uint64_t>(y));
}

int64_t wrapping_shl(int64_t x, int shift) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) << shift);
}

}  // namespace

extern "C" {

int64_t fx_itox_64(int32_t x, int32_t frac_bits) {
  return wrapping_shl(x, clamp_frac_bits(frac_bits));
}

int32_t fx_xtoi_64(int64_t x, int32_t frac_bits) {
  return static_cast<int32_t>(x >> clamp_frac_bits(frac_bits));
}

int64_t fx_addx_64(int64_t x, int64_t y) { return wrapping_add(x, y); }

int64_t fx_subx_64(int64_t x, int64_t y) { return wrapping_sub(x, y); }

int64_t fx_mulx_64(int64_t x, int64_t y, int32_t frac_bits) {
  const int shift = clamp_frac_bits(frac_bits);
  const int64_t product = wrapping_mul(x, y);
  if (shift == 0) return product;
  // Keeping one extra bit and adding 1 to it rounds halves upward.
  return wrapping_add(product >> (shift - 1), 1) >> 1;
}

int64_t fx_divx_64(int64_t x, int64_t y, int32_t frac_bits) {
  if (y == 0) return 0;
  const int64_t dividend = wrapping_shl(x, clamp_frac_bits(frac_bits));
  const uint64_t magnitude =
      y < 0 ? 0 - static_cast<uint64_t>(y) : static_cast<uint64_t>(y);
  const auto half = static_cast<int64_t>(magnitude / 2);
  const int64_t biased = x < 0 ? wrapping_sub(dividend, half)
                               : wrapping_add(dividend, half);
  // INT64_MIN / -1 is the one quotient that overflows.
  if (y == -1) return wrapping_sub(0, biased);
  return biased / y;
}

}  // extern "C"
