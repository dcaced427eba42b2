// SPDX-License-Identifier: BSD-3-Clause
/* The level history's three averages side by side in SSE2
 * (vector_target.h picks this): the same bits as the scalar steps of
 * average_history() in level_history.cpp, one lane per average. */
#ifndef AGC_X86_LEVEL_HISTORY_SSE2_H
#define AGC_X86_LEVEL_HISTORY_SSE2_H

#include <emmintrin.h>

#include <cstdint>

#include "agc/agc.h"

namespace agc::x86 {

/* The three averages side by side in the lanes of one vector, lane 3
 * unused.  Each step waits on the one before, so its latency is what the
 * history costs: the lanes carry each average as the float the next step
 * converts it to, which stays in the vector registers.  That float is the
 * truncated sum itself: below 2^31 the conversions there and back give it
 * (a sum from 2^23 on is whole already), and from 2^31 on, where the
 * conversion gives 0x80000000, it is the sum or 2^32, the float of the
 * saturated 4294967295; only streams at full 32-bit scale get there. */
struct entry_lanes {
  uint32_t previous_peak, previous_rms, recorded_peak;
};

/* The float of each lane's unsigned entry, rounded once: both halves and
 * the high one's product convert exactly. */
inline __m128 to_float(const entry_lanes &entries) {
  const __m128i whole = _mm_set_epi32(
      0, static_cast<int32_t>(entries.recorded_peak),
      static_cast<int32_t>(entries.previous_rms),
      static_cast<int32_t>(entries.previous_peak));
  const __m128 high = _mm_cvtepi32_ps(_mm_srli_epi32(whole, 16));
  const __m128 low =
      _mm_cvtepi32_ps(_mm_and_si128(whole, _mm_set1_epi32(0xFFFF)));
  return _mm_add_ps(_mm_mul_ps(high, _mm_set1_ps(65536.0f)), low);
}

/* The sums of the last step, each lane run over [0, filled).  Until a sum
 * reaches 2^31 the conversions alone carry it; a run that assumes so
 * returns false if one did, and is then run again with the saturation. */
template <bool Saturating>
bool run_averages(const agc_state &agc_state, uint32_t peak,
                  const float *kept_weights, __m128 &sum) {
  const __m128 two_to_31 = _mm_set1_ps(2147483648.0f);
  __m128 average = _mm_setzero_ps(), reached = _mm_setzero_ps();
  sum = _mm_setzero_ps();
  uint32_t recorded_entry = peak;
  for (uint32_t i = 0; i < agc_state.filled_windows; ++i) {
    const __m128 added = _mm_div_ps(
        to_float({agc_state.base_peak[i], agc_state.base_rms[i],
                  recorded_entry}),
        _mm_set1_ps(static_cast<float>(i + 1)));
    sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kept_weights[i + 1]),
                                average),
                     added);
    average = _mm_cvtepi32_ps(_mm_cvttps_epi32(sum));
    if constexpr (Saturating) {
      average = _mm_max_ps(
          average,
          _mm_and_ps(_mm_cmpge_ps(sum, two_to_31),
                     _mm_min_ps(sum, _mm_set1_ps(4294967296.0f))));
    } else {
      reached = _mm_or_ps(reached, _mm_cmpge_ps(sum, two_to_31));
    }
    recorded_entry = agc_state.base_peak[i];
  }
  return Saturating || _mm_movemask_ps(reached) == 0;
}

/* The sums of the last step of the previous peaks', the previous RMS
 * levels' and the recorded peaks' averages over the filled entries, in
 * sums[0..2] (16-byte aligned, sums[3] meaningless), with kept_weights[i]
 * the share i / (i + 1) that entry i keeps. */
inline void history_sums(const agc_state &agc_state, uint32_t peak,
                         const float *kept_weights, float *sums) {
  __m128 sum;
  if (!run_averages<false>(agc_state, peak, kept_weights, sum))
    run_averages<true>(agc_state, peak, kept_weights, sum);
  _mm_store_ps(sums, sum);
}

}  // namespace agc::x86

#endif
