// SPDX-License-Identifier: BSD-3-Clause
// Drives the fx_ helpers with arbitrary operands and frac_bits and compares
// every result with the same operation done in exact 128-bit arithmetic:
// the rescaling and rounding as the helpers define them, and, wherever no
// intermediate wraps, the rounded real quotient or product itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fixed_point/fixed_point.h"

namespace {

using Wide = __int128;

// Reduction modulo 2^64 into the signed range (defined since C++20).
int64_t wrap64(Wide value) {
  return static_cast<int64_t>(
      static_cast<uint64_t>(static_cast<unsigned __int128>(value)));
}

bool fits64(Wide value) { return wrap64(value) == value; }

Wide power_of_two(int exponent) { return static_cast<Wide>(1) << exponent; }

// floor(numerator / divisor) for a positive divisor.
Wide floor_div(Wide numerator, Wide divisor) {
  Wide quotient = numerator / divisor;
  if (numerator % divisor != 0 && numerator < 0) --quotient;
  return quotient;
}

// numerator / divisor rounded to nearest, exact halves away from zero.
Wide round_half_away(Wide numerator, Wide divisor) {
  const bool negative = (numerator < 0) != (divisor < 0);
  const Wide n = numerator < 0 ? -numerator : numerator;
  const Wide d = divisor < 0 ? -divisor : divisor;
  const Wide magnitude = (2 * n + d) / (2 * d);
  return negative ? -magnitude : magnitude;
}

[[noreturn]] void mismatch(const char *function, int64_t x, int64_t y,
                           int32_t frac_bits, int64_t got, int64_t want) {
  std::fprintf(stderr,
               "%s(%" PRId64 ", %" PRId64 ", %" PRId32 ") = %" PRId64
               ", expected %" PRId64 "\n",
               function, x, y, frac_bits, got, want);
  std::abort();
}

void expect(const char *function, int64_t x, int64_t y, int32_t frac_bits,
            int64_t got, Wide want) {
  if (got != want) mismatch(function, x, y, frac_bits, got, wrap64(want));
}

// Out-of-range frac_bits count as the nearest end of 0..63.
int effective_frac_bits(int32_t frac_bits) {
  return std::clamp<int32_t>(frac_bits, 0, 63);
}

void check_itox(int32_t x, int32_t frac_bits) {
  const int shift = effective_frac_bits(frac_bits);
  expect("fx_itox_64", x, 0, frac_bits, fx_itox_64(x, frac_bits),
         wrap64(static_cast<Wide>(x) * power_of_two(shift)));
}

void check_xtoi(int64_t x, int32_t frac_bits) {
  const int shift = effective_frac_bits(frac_bits);
  const Wide floored = floor_div(x, power_of_two(shift));
  const auto low32 = static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<unsigned __int128>(floored)));
  expect("fx_xtoi_64", x, 0, frac_bits, fx_xtoi_64(x, frac_bits), low32);
}

void check_add_sub(int64_t x, int64_t y) {
  expect("fx_addx_64", x, y, 0, fx_addx_64(x, y),
         wrap64(static_cast<Wide>(x) + y));
  expect("fx_subx_64", x, y, 0, fx_subx_64(x, y),
         wrap64(static_cast<Wide>(x) - y));
}

void check_mulx(int64_t x, int64_t y, int32_t frac_bits) {
  const int shift = effective_frac_bits(frac_bits);
  const int64_t got = fx_mulx_64(x, y, frac_bits);
  const Wide exact_product = static_cast<Wide>(x) * y;
  const int64_t product = wrap64(exact_product);
  if (shift == 0) {
    expect("fx_mulx_64", x, y, frac_bits, got, product);
    return;
  }
  // One extra fraction bit, plus one, halved: the wrapped 64-bit steps.
  const Wide with_half = floor_div(product, power_of_two(shift - 1)) + 1;
  expect("fx_mulx_64", x, y, frac_bits, got, floor_div(wrap64(with_half), 2));
  if (fits64(exact_product) && fits64(with_half)) {
    // Nothing wrapped: the real product rescaled, halves toward +infinity.
    expect("fx_mulx_64", x, y, frac_bits, got,
           floor_div(exact_product + power_of_two(shift - 1),
                     power_of_two(shift)));
  }
}

void check_divx(int64_t x, int64_t y, int32_t frac_bits) {
  const int shift = effective_frac_bits(frac_bits);
  const int64_t got = fx_divx_64(x, y, frac_bits);
  if (y == 0) {
    expect("fx_divx_64", x, y, frac_bits, got, 0);
    return;
  }
  const Wide exact_dividend = static_cast<Wide>(x) * power_of_two(shift);
  const int64_t dividend = wrap64(exact_dividend);
  const Wide half = (y < 0 ? -static_cast<Wide>(y) : static_cast<Wide>(y)) / 2;
  const Wide biased_exact = x < 0 ? dividend - half : dividend + half;
  const int64_t biased = wrap64(biased_exact);
  // Truncating division; INT64_MIN / -1 wraps like any other result.
  const Wide quotient = static_cast<Wide>(biased) / y;
  expect("fx_divx_64", x, y, frac_bits, got, wrap64(quotient));
  if (fits64(exact_dividend) && fits64(biased_exact) && fits64(quotient)) {
    expect("fx_divx_64", x, y, frac_bits, got,
           round_half_away(exact_dividend, y));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  while (input.remaining_bytes() > 0) {
    const auto operation = input.ConsumeIntegralInRange<int>(0, 4);
    // Mostly the domain 0..63, sometimes any value at all.
    const int32_t frac_bits = input.ConsumeBool()
                                  ? input.ConsumeIntegralInRange<int32_t>(0, 63)
                                  : input.ConsumeIntegral<int32_t>();
    const auto x = input.ConsumeIntegral<int64_t>();
    const auto y = input.ConsumeIntegral<int64_t>();
    switch (operation) {
      case 0:
        check_itox(static_cast<int32_t>(x), frac_bits);
        break;
      case 1:
        check_xtoi(x, frac_bits);
        break;
      case 2:
        check_add_sub(x, y);
        break;
      case 3:
        check_mulx(x, y, frac_bits);
        break;
      default:
        check_divx(x, y, frac_bits);
        break;
    }
  }
  return 0;
}
