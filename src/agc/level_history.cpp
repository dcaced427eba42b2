// SPDX-License-Identifier: BSD-3-Clause
#include "level_history.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "agc/kept_weights.h"
#include "agc/saturating_conversions.h"
#include "exact_arithmetic/unpacked_arithmetic.h"
#include "exact_arithmetic/vector_target.h"
#if AGC_VECTOR_SSE2
#include "x86/level_history_sse2.h"
#endif

namespace agc {

namespace {

/* A history holds at most 100 entries: the window is rate / 100 frames
 * rounded up, and the history rate / window of them.  Entry i keeps the
 * share i / (i + 1) of the average, weight i + 1 of the table. */
constexpr uint32_t kMaxEntries = 100;
constexpr std::array<float, kMaxEntries + 1> kSingleKeptWeights =
    single_kept_weights<kMaxEntries + 1>();

#if AGC_INTEGER_ARITHMETIC
/* The step's three roundings leave its sum within (1 + 2^-24)^3 - 1 of the
 * exact mean v = (i a + e) / (i + 1), which is at most the larger of a and
 * e: below these levels, within less than 1 / 100 of it.  A mean that is
 * no whole number lies at least 1 / (i + 1) >= 1 / 100 from the nearest
 * ones, so the sum truncates to the whole part of v, a division of whole
 * numbers.  The first entry, i = 0, keeps nothing and is the sum itself. */
constexpr uint32_t kWholeMeanLimit = 55000;

/* ceil(2^32 / n): for a dividend x below 2^23 (i a + e at most
 * 100 * kWholeMeanLimit) the high half of x times it is x / n rounded down,
 * its excess over x / n being below 2^-9 < 1 / n. */
constexpr auto kQuotientMultipliers = [] {
  std::array<uint32_t, kMaxEntries + 1> multipliers{};
  for (uint32_t n = 2; n <= kMaxEntries; ++n)
    multipliers[n] = static_cast<uint32_t>(((uint64_t{1} << 32) + n - 1) / n);
  return multipliers;
}();
static_assert(kMaxEntries * kWholeMeanLimit < (uint32_t{1} << 23));
#endif

/* Entry i of the running average:
 * a = trunc((i / (i + 1)) * a + e / (i + 1)). */
inline uint32_t average_step(uint32_t average, uint32_t entry, uint32_t i) {
#if AGC_INTEGER_ARITHMETIC
  if (average <= kWholeMeanLimit && entry <= kWholeMeanLimit) {
    if (i == 0) return entry;
    const uint32_t n = i + 1, sum = i * average + entry;
    const auto mean = static_cast<uint32_t>(
        (uint64_t{sum} * kQuotientMultipliers[n]) >> 32);
    if (mean * n != sum) return mean;
  }
  return integer_average_step(average, entry, i);
#else
  const float kept = kSingleKeptWeights[i + 1] * static_cast<float>(average);
  const float added = static_cast<float>(entry) / static_cast<float>(i + 1);
  return truncate_to_uint32(kept + added);
#endif
}

#if AGC_VECTOR_SSE2
/* The averages from the sums of their last step, worked out side by side
 * in SSE2 (x86/level_history_sse2.h), as the loop in average_history()
 * gives them. */
history_averages lane_averages(const agc_state &agc_state, uint32_t peak) {
  const uint32_t filled = agc_state.filled_windows;
  alignas(16) float sums[4];
  x86::history_sums(agc_state, peak, kSingleKeptWeights.data(), sums);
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
#if AGC_VECTOR_SSE2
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
