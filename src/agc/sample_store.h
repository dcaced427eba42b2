/* Output samples from scaled single-precision values. */
#ifndef AGC_SAMPLE_STORE_H
#define AGC_SAMPLE_STORE_H

#include <algorithm>
#include <cstdint>
#include <limits>

#include "agc/saturating_conversions.h"

namespace agc {

/* Truncates toward zero and saturates to the sample type.  A 16-bit value
 * can only leave its range when clip_level lies above full scale; clamping
 * it keeps an overshoot from wrapping into a full-scale sample of the
 * opposite sign. */
template <typename Sample>
inline Sample store_sample(float value) {
  const int32_t truncated = truncate_to_int32(value);
  if constexpr (std::is_same_v<Sample, int32_t>) {
    return truncated;
  } else {
    return static_cast<Sample>(
        std::clamp<int32_t>(truncated, std::numeric_limits<Sample>::min(),
                            std::numeric_limits<Sample>::max()));
  }
}

}  // namespace agc

#endif
