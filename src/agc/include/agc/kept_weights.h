// SPDX-License-Identifier: BSD-3-Clause
// The weight (n - 1) / n that a running mean keeps of its value at its
// n-th entry: the window's mean square at its n-th sample, a history
// average at its n-th entry.  It depends only on n, so it comes from one
// table, each quotient rounded by the compiler as the division rounds it,
// in the forms the gain control's arithmetic reads.
#ifndef AGC_AGC_KEPT_WEIGHTS_H
#define AGC_AGC_KEPT_WEIGHTS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "exact_arithmetic/unpacked_arithmetic.h"

namespace agc {

// Largest n of the table: the largest divisor of the integer routines, which
// covers a 10 ms window at 48 kHz (480) and the longest history (100).
inline constexpr uint32_t kMaxWeightIndex = exact::unpacked::kMaxDivisor;

// Entry n is (n - 1) / n in double precision; entry 0 is not a weight.
inline constexpr std::array<double, kMaxWeightIndex + 1> kKeptWeights = [] {
  std::array<double, kMaxWeightIndex + 1> weights{};
  for (uint32_t n = 1; n <= kMaxWeightIndex; ++n)
    weights[n] = static_cast<double>(n - 1) / static_cast<double>(n);
  return weights;
}();

// The first `Count` entries in single precision, each the binary32
// quotient (see exact::unpacked::from_double).
template <std::size_t Count>
constexpr std::array<float, Count> single_kept_weights() {
  static_assert(Count <= kMaxWeightIndex + 1);
  std::array<float, Count> weights{};
  for (std::size_t n = 0; n < Count; ++n)
    weights[n] = static_cast<float>(kKeptWeights[n]);
  return weights;
}

// Unpacked and rounded to `Precision` bits, for the integer routines.
template <int Precision>
inline constexpr auto kUnpackedKeptWeights = [] {
  std::array<exact::unpacked::value, kMaxWeightIndex + 1> weights{};
  for (uint32_t n = 1; n <= kMaxWeightIndex; ++n)
    weights[n] = exact::unpacked::from_double<Precision>(kKeptWeights[n]);
  return weights;
}();

}  // namespace agc

#endif
