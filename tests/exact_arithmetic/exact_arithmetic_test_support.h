// SPDX-License-Identifier: BSD-3-Clause
// Shared by the tests of the exact-arithmetic routines.
#ifndef AGC_TESTS_EXACT_ARITHMETIC_TEST_SUPPORT_H
#define AGC_TESTS_EXACT_ARITHMETIC_TEST_SUPPORT_H

#include <bit>
#include <cstdint>

namespace agc::test {

inline uint32_t float_bits(float value) { return std::bit_cast<uint32_t>(value); }
inline uint64_t double_bits(double value) {
  return std::bit_cast<uint64_t>(value);
}

// The bits of an operation's result, every NaN as one: which operand's NaN
// comes out is not fixed, and compilers swap the operands of + and *.
inline uint32_t result_bits(float value) {
  return value != value ? 0x7FC00000u : float_bits(value);
}

// Random cases per comparison.  Under emulation, where the IEEE operations
// themselves are soft-float calls and everything runs some hundred times
// slower, fewer cases keep the cross stage short; the exhaustive loops run
// everywhere.
#if defined(__arm__)
inline constexpr uint64_t kRandomCases = uint64_t{1} << 16;
#else
inline constexpr uint64_t kRandomCases = uint64_t{1} << 22;
#endif

}  // namespace agc::test

#endif
