// SPDX-License-Identifier: BSD-3-Clause
#include "level_history.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "agc/kept_weights.h"
#include "agc/saturating_conversions.h"
#include "exact_arithmetic/unpacked_arithmetic.h"

namespace agc {

namespace {

/* A history holds at most 100 entries: the window is rate / 100 frames
 * rounded up, and the history rate / window of them.  Entry i keeps the
 * share i / (i + 1) of the average, weight i + 1 of the table. */
constexpr uint32_t kMaxEntries = 100;
constexpr std::array<float, kMaxEntries + 1> kSingleKeptWeights =
    single_kept_weights<kMaxEntries + 1>();

/* Entry i of the running average:
 * a = trunc((i / (i + 1)) * a + e / (i + 1)). */
inline uint32_t average_step(uint32_t average, uint32_t entry, uint32_t i) {
#if AGC_INTEGER_ARITHMETIC
  return integer_average_step(average, entry, i);
#else
  const float kept = kSingleKeptWeights[i + 1] * static_cast<float>(average);
  const float added = static_cast<float>(entry) / static_cast<float>(i + 1);
  return truncate_to_uint32(kept + added);
#endif
}

#if defined(__SSE2__) && !AGC_INTEGER_ARITHMETIC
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
bool run_averages(const agc_state &agc_state, uint32_t peak, __m128 &sum) {
  const __m128 two_to_31 = _mm_set1_ps(2147483648.0f);
  __m128 average = _mm_setzero_ps(), reached = _mm_setzero_ps();
  sum = _mm_setzero_ps();
  uint32_t recorded_entry = peak;
  for (uint32_t i = 0; i < agc_state.filled_windows; ++i) {
    const __m128 added = _mm_div_ps(
        to_float({agc_state.base_peak[i], agc_state.base_rms[i],
                  recorded_entry}),
        _mm_set1_ps(static_cast<float>(i + 1)));
    sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kSingleKeptWeights[i + 1]),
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

history_averages lane_averages(const agc_state &agc_state, uint32_t peak) {
  const uint32_t filled = agc_state.filled_windows;
  __m128 sum;
  if (!run_averages<false>(agc_state, peak, sum))
    run_averages<true>(agc_state, peak, sum);
  alignas(16) float sums[4];
  _mm_store_ps(sums, sum);
  history_averages averages{0, 0, 0};
  if (filled > 0) {
    averages.previous_peak = truncate_to_uint32(sums[0]);
    averages.previous_rms = truncate_to_uint32(sums[1]);
    averages.recorded_peak = truncate_to_uint32(sums[2]);
  }
  const uint32_t recorded_entry = filled > 0 ? agc_state.base_peak[filled - 1]
                                             : peak;
  if (filled < agc_state.num_windows)
    averages.recorded_peak =
        average_step(averages.recorded_peak, recorded_entry, filled);
  return averages;
}
#endif

}  // namespace

uint32_t integer_average_step(uint32_t average, uint32_t entry, uint32_t i) {
  namespace unpacked = exact::unpacked;
  static_assert(kMaxEntries <= unpacked::kMaxDivisor);
  const unpacked::value kept = unpacked::multiply<24>(
      kUnpackedKeptWeights<24>[i + 1], unpacked::from_integer<24>(average));
  const unpacked::value added =
      unpacked::divide<24>(unpacked::from_integer<24>(entry), i + 1);
  return unpacked::truncate_to_uint32(unpacked::add<24>(kept, added));
}

history_averages average_history(const agc_state &agc_state, uint32_t peak) {
#if defined(__SSE2__) && !AGC_INTEGER_ARITHMETIC
  return lane_averages(agc_state, peak);
#else
  const uint32_t filled = agc_state.filled_windows;
  history_averages averages{0, 0, 0};
  // Recorded, this peak becomes entry 0 and entry i moves to i + 1; a full
  // history drops its oldest entry, any other gains one.
  uint32_t recorded_entry = peak;
  for (uint32_t i = 0; i < filled; ++i) {
    averages.previous_peak =
        average_step(averages.previous_peak, agc_state.base_peak[i], i);
    averages.previous_rms =
        average_step(averages.previous_rms, agc_state.base_rms[i], i);
    averages.recorded_peak =
        average_step(averages.recorded_peak, recorded_entry, i);
    recorded_entry = agc_state.base_peak[i];
  }
  if (filled < agc_state.num_windows)
    averages.recorded_peak =
        average_step(averages.recorded_peak, recorded_entry, filled);
  return averages;
#endif
}

void record_window_levels(agc_state &agc_state, uint32_t peak, uint32_t rms) {
  if (agc_state.filled_windows == 0) {
    agc_state.filled_windows = 1;
  } else {
    const uint32_t kept =
        std::min(agc_state.filled_windows, agc_state.num_windows - 1);
    std::copy_backward(agc_state.base_peak, agc_state.base_peak + kept,
                       agc_state.base_peak + kept + 1);
    std::copy_backward(agc_state.base_rms, agc_state.base_rms + kept,
                       agc_state.base_rms + kept + 1);
    agc_state.filled_windows = std::min(agc_state.filled_windows + 1,
                                        agc_state.num_windows);
  }
  agc_state.base_peak[0] = peak;
  agc_state.base_rms[0] = rms;
}

}  // namespace agc
