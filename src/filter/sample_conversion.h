// Conversion of a filtered single-precision value back to an integer sample.
// Internal to the filter module and its tests.
#ifndef AGC_FILTER_SAMPLE_CONVERSION_H
#define AGC_FILTER_SAMPLE_CONVERSION_H

#include <cstdint>
#include <type_traits>

#include "exact_arithmetic/exact_arithmetic.h"

namespace agc::filter {

// Truncates toward zero and saturates to the sample type; a plain cast of
// an out-of-range float is undefined, and the high-pass overshoot of a
// full-scale step does go out of range.  For 16-bit samples this clips the
// overshoot at -32768..32767: wrapping the low 16 bits instead would turn a
// near-full-scale overshoot into a full-scale sample of the opposite sign,
// an audible click.
template <typename Sample>
Sample to_sample(float value) {
  if constexpr (std::is_same_v<Sample, int16_t>) {
    return agc::exact::truncate_to_int16(value);
  } else {
    return agc::exact::truncate_to_int32(value);
  }
}

}  // namespace agc::filter

#endif
