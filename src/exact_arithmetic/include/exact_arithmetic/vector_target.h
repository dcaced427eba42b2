// SPDX-License-Identifier: BSD-3-Clause
// The one place that picks architecture-specific code for the signal
// path's vector lanes.
//
// The lanes are written once in the compiler's generic vector extensions,
// which every target compiles to the same results.  Where x86's SSE2 does
// a step in fewer instructions than the compiler finds for the generic
// form (loading 16-bit samples into float lanes, the saturating stores,
// the conversions to double, the history's three averages side by side),
// the SSE2 form lives in its module's x86/ folder and is taken where
// AGC_VECTOR_SSE2 is 1:
//   src/filter/include/filter/x86/  the vector kernel's loads and stores
//   src/chain/x86/                  the level observer's peak and samples
//   src/agc/x86/                    the level history's averages and the
//                                   gain ramp's blocks of four frames
// Each gives the generic form's bits.  Without floating-point hardware the
// lanes are not used at all.
#ifndef AGC_EXACT_ARITHMETIC_VECTOR_TARGET_H
#define AGC_EXACT_ARITHMETIC_VECTOR_TARGET_H

#ifndef AGC_INTEGER_ARITHMETIC
#error "AGC_INTEGER_ARITHMETIC comes from the agc_exact_arithmetic target"
#endif

#if defined(__SSE2__) && !AGC_INTEGER_ARITHMETIC
#define AGC_VECTOR_SSE2 1
#else
#define AGC_VECTOR_SSE2 0
#endif

#endif
