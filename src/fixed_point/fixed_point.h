/* 64-bit fixed-point helpers for code that links the shared object.
 * A value v stands for v / 2^frac_bits; the caller keeps frac_bits (0..63)
 * the same for all operands of one computation.  Results wrap modulo 2^64;
 * nothing detects overflow.  Pure and re-entrant. */
#ifndef AGC_FIXED_POINT_FIXED_POINT_H
#define AGC_FIXED_POINT_FIXED_POINT_H

#include <stdint.h>

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

AGC_API int64_t fx_itox_64(int32_t x, int32_t frac_bits);
AGC_API int32_t fx_xtoi_64(int64_t x, int32_t frac_bits);
AGC_API int64_t fx_addx_64(int64_t x, int64_t y);
AGC_API int64_t fx_subx_64(int64_t x, int64_t y);
AGC_API int64_t fx_mulx_64(int64_t x, int64_t y, int32_t frac_bits);
AGC_API int64_t fx_divx_64(int64_t x, int64_t y, int32_t frac_bits);

#ifdef __cplusplus
}
#endif

#endif
