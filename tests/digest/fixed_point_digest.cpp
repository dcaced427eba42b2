// SPDX-License-Identifier: BSD-3-Clause
#include "fixed_point_digest.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#include "fixed_point/fixed_point.h"
#include "fnv1a.h"
#include "test_signal.h"

namespace {

// A value of 0 to 64 significant bits and either sign, so that small
// operands, exact halves and wrapping products are all common.
std::int64_t any_magnitude(SplitMix64 &random) {
  auto bits = static_cast<int>(random.between(0, 64));
  std::uint64_t magnitude = bits == 0 ? 0 : random.next() >> (64 - bits);
  return static_cast<std::int64_t>(random.next() & 1 ? 0 - magnitude : magnitude);
}

}  // namespace

std::vector<std::string> digest_fixed_point() {
  constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
  // Every width the helpers take, then the clamped ones.
  std::vector<std::int32_t> widths;
  for (std::int32_t bits = 0; bits < 64; ++bits) widths.push_back(bits);
  for (std::int32_t bits : {-1, 64, 1000, int32_min, int32_max}) widths.push_back(bits);

  SplitMix64 random(0x6a09e667f3bcc909u);
  Fnv1a itox, xtoi, addx, subx, mulx, divx;
  for (std::int32_t bits : widths) {
    for (int trial = 0; trial < 1500; ++trial) {
      std::int64_t x = any_magnitude(random);
      std::int64_t y = any_magnitude(random);
      // The divisors with results of their own, and the quotient that
      // overflows.
      if (trial % 50 == 0) {
        switch (trial / 50 % 4) {
          case 0: y = 0; break;
          case 1: y = -1; break;
          case 2: y = int64_min; break;
          default: x = int64_min, y = -1; break;
        }
      }
      itox.add(fx_itox_64(static_cast<std::int32_t>(x), bits));
      xtoi.add(fx_xtoi_64(x, bits));
      addx.add(fx_addx_64(x, y));
      subx.add(fx_subx_64(x, y));
      mulx.add(fx_mulx_64(x, y, bits));
      divx.add(fx_divx_64(x, y, bits));
    }
  }

  char line[256];
  std::snprintf(line, sizeof line,
                "fixed point: itox %016" PRIx64 " xtoi %016" PRIx64
                " addx %016" PRIx64 " subx %016" PRIx64 " mulx %016" PRIx64
                " divx %016" PRIx64,
                itox.value(), xtoi.value(), addx.value(), subx.value(),
                mulx.value(), divx.value());
  return {line};
}
