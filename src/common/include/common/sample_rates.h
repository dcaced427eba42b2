// SPDX-License-Identifier: BSD-3-Clause
/* The sampling rates the filter and the gain control run at: every whole
 * rate in this range, the filter's table rows among them. */
#ifndef AGC_COMMON_SAMPLE_RATES_H
#define AGC_COMMON_SAMPLE_RATES_H

#include <stdint.h>

#ifdef __cplusplus
namespace agc {

inline constexpr uint32_t kLowestRate = 8000;
inline constexpr uint32_t kHighestRate = 192000;

constexpr bool is_supported_rate(uint32_t rate) {
  return rate >= kLowestRate && rate <= kHighestRate;
}

}  // namespace agc
#endif

#endif
