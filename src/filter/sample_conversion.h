// Conversion of a filtered single-precision value back to an integer sample.
// Internal to the filter module and its tests.
#ifndef AGC_FILTER_SAMPLE_CONVERSION_H
#define AGC_FILTER_SAMPLE_CONVERSION_H

#include <algorithm>
#include <cstdint>
#include <limits>

namespace agc::filter {

// Truncates toward zero and saturates at the 32-bit limits.  A plain cast
// of an out-of-range float is undefined, and the high-pass overshoot of a
// full-scale 32-bit step does go out of range.  NaN cannot come out of the
// filter; it would land on the lower limit rather than in undefined
// behaviour.
constexpr int32_t truncate_to_int32(float value) {
  constexpr float kTwoToThe31 = 2147483648.0f;
  if (value >= kTwoToThe31) return std::numeric_limits<int32_t>::max();
  if (value > -kTwoToThe31) return static_cast<int32_t>(value);
  return std::numeric_limits<int32_t>::min();
}

// The truncated value, saturated to the sample type.  For 16-bit samples
// this clips the overshoot at -32768..32767: wrapping the low 16 bits
// instead would turn a near-full-scale overshoot into a full-scale sample
// of the opposite sign, an audible click.
template <typename Sample>
constexpr Sample to_sample(float value) {
  return static_cast<Sample>(
      std::clamp<int32_t>(truncate_to_int32(value),
                          std::numeric_limits<Sample>::min(),
                          std::numeric_limits<Sample>::max()));
}

}  // namespace agc::filter

#endif
