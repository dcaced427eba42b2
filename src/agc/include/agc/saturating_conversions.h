// SPDX-License-Identifier: BSD-3-Clause
/* Conversions from floating point to the integer fields of the gain
 * control.  They truncate toward zero like a C cast, but define every
 * input: a cast of an out-of-range value is undefined behaviour in C++ and
 * differs between CPUs in practice, and the output must not. */
#ifndef AGC_SATURATING_CONVERSIONS_H
#define AGC_SATURATING_CONVERSIONS_H

#include <cstdint>
#include <limits>

namespace agc {

/* Negative values and NaN give 0, values of 2^32 or more give 4294967295. */
template <typename Real>
constexpr uint32_t truncate_to_uint32(Real value) {
  constexpr Real two_to_32 = static_cast<Real>(4294967296.0);
  if (!(value > Real{0})) return 0;
  if (value >= two_to_32) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

static_assert(truncate_to_uint32(-1.0) == 0);
static_assert(truncate_to_uint32(4294967295.9) == 4294967295u);
static_assert(truncate_to_uint32(4294967296.0) == 4294967295u);
static_assert(truncate_to_uint32(std::numeric_limits<double>::quiet_NaN()) == 0);
static_assert(truncate_to_uint32(4294967296.0f) == 4294967295u);

}  // namespace agc

#endif
