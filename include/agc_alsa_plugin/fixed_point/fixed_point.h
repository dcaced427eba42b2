// SPDX-License-Identifier: BSD-3-Clause
/* 64-bit fixed-point helpers for code that links the shared object.
 * A value v stands for v / 2^frac_bits; the caller keeps frac_bits (0..63)
 * the same for all operands of one computation.  Results wrap modulo 2^64;
 * nothing detects overflow.  Pure and re-entrant.
 *
 * Arguments outside the domain give defined results, never a trap:
 * - frac_bits below 0 counts as 0 and above 63 as 63 (clamped);
 * - fx_divx_64 by 0 returns 0 (as a 32-bit ARM hardware divide does);
 * - fx_divx_64 whose truncating division would be INT64_MIN / -1 wraps to
 *   INT64_MIN, like every other overflowing result;
 * - fx_divx_64 by INT64_MIN rounds like any other divisor: its magnitude
 *   2^63 is formed unsigned. */
#ifndef AGC_FIXED_POINT_FIXED_POINT_H
#define AGC_FIXED_POINT_FIXED_POINT_H

#include <stdint.h>

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* x * 2^frac_bits; bits shifted out past bit 63 are lost. */
AGC_API int64_t fx_itox_64(int32_t x, int32_t frac_bits);
/* floor(x / 2^frac_bits), truncated to its low 32 bits. */
AGC_API int32_t fx_xtoi_64(int64_t x, int32_t frac_bits);
AGC_API int64_t fx_addx_64(int64_t x, int64_t y);
AGC_API int64_t fx_subx_64(int64_t x, int64_t y);
/* x * y / 2^frac_bits of the wrapped 64-bit product, exact halves rounded
 * toward plus infinity. */
AGC_API int64_t fx_mulx_64(int64_t x, int64_t y, int32_t frac_bits);
/* x * 2^frac_bits / y, exact halves rounded away from zero (the sign of x
 * decides, even where the shifted dividend wrapped). */
AGC_API int64_t fx_divx_64(int64_t x, int64_t y, int32_t frac_bits);

#ifdef __cplusplus
}
#endif

#endif
