/* Output samples from scaled single-precision values. */
#ifndef AGC_SAMPLE_STORE_H
#define AGC_SAMPLE_STORE_H

#include <cstdint>
#include <type_traits>

#include "exact_arithmetic/exact_arithmetic.h"

namespace agc {

/* Truncates toward zero and saturates to the sample type.  A 16-bit value
 * can only leave its range when clip_level lies above full scale; clamping
 * it keeps an overshoot from wrapping into a full-scale sample of the
 * opposite sign. */
template <typename Sample>
inline Sample store_sample(float value) {
  if constexpr (std::is_same_v<Sample, int32_t>) {
    return exact::truncate_to_int32(value);
  } else {
    return exact::truncate_to_int16(value);
  }
}

}  // namespace agc

#endif
