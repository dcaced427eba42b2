// SPDX-License-Identifier: BSD-3-Clause
// The filter's recursion for one sample of one channel: Direct form I
// through the signal path's operations (exact_arithmetic.h), right for
// every value.  The output is defined by this order of single-precision
// operations; the vector kernel rounds the same way lane by lane, and the
// integer kernel falls back on this wherever its unpacked chain does not
// apply.
#ifndef AGC_FILTER_SCALAR_RECURSION_H
#define AGC_FILTER_SCALAR_RECURSION_H

#include "exact_arithmetic/exact_arithmetic.h"

namespace agc::filter {

struct scalar_coefficients {
  float b0, b1, b2, a1, a2;
};

// x1, x2: the previous two inputs; y1, y2: the previous two outputs.
AGC_EXACT_INLINE float scalar_recursion(float input, float x1, float x2,
                                        float y1, float y2,
                                        const scalar_coefficients &k) {
  using namespace agc::exact;
  float acc = +0.0f;
  acc = add(acc, subtract(multiply(input, k.b0), multiply(y1, k.a1)));
  acc = add(acc, subtract(multiply(x1, k.b1), multiply(y2, k.a2)));
  return add(multiply(x2, k.b2), acc);
}

}  // namespace agc::filter

#endif
