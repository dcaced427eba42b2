// SPDX-License-Identifier: BSD-3-Clause
// The level observer's lane operations in SSE2 (vector_target.h picks
// them): each gives the bits of the generic form in level_observer.h.
// The samples convert to doubles in their lanes, not one by one through a
// general register.
#ifndef AGC_CHAIN_X86_LEVEL_OBSERVER_SSE2_H
#define AGC_CHAIN_X86_LEVEL_OBSERVER_SSE2_H

#include <emmintrin.h>

#include <cstddef>

#include "filter/vector_lanes.h"

namespace agc::chain {

inline filter::vector::lanes larger(const filter::vector::lanes &a,
                                    const filter::vector::lanes &b) {
  return (filter::vector::lanes)_mm_max_ps((__m128)a, (__m128)b);
}

inline filter::vector::lanes smaller(const filter::vector::lanes &a,
                                     const filter::vector::lanes &b) {
  return (filter::vector::lanes)_mm_min_ps((__m128)a, (__m128)b);
}

template <size_t Group, typename Doubles>
void to_doubles(const filter::vector::sample_lanes &stored, Doubles &x) {
  const __m128i whole = (__m128i)stored;
  if constexpr (Group == 1) {
    x = _mm_cvtsd_f64(_mm_cvtepi32_pd(whole));
  } else if constexpr (Group == 2) {
    x = (Doubles)_mm_cvtepi32_pd(whole);
  } else {
    const __m128d low = _mm_cvtepi32_pd(whole);
    const __m128d high = _mm_cvtepi32_pd(_mm_unpackhi_epi64(whole, whole));
    x = Doubles{low[0], low[1], high[0], high[1]};
  }
}

}  // namespace agc::chain

#endif
