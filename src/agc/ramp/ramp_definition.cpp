// SPDX-License-Identifier: BSD-3-Clause
#include "ramp/ramp_definition.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace agc::ramp {

namespace {

/* value truncated toward zero, saturated to the sample range. */
template <typename Sample>
Sample to_sample(float value) {
  // 2^31 is exact as a float while INT32_MAX is not, so testing against it keeps the cast below in
  // range, where overflow would be undefined.
  if (value >= 2147483648.0f) return std::numeric_limits<Sample>::max();
  if (value < -2147483648.0f) return std::numeric_limits<Sample>::min();
  const int32_t whole = static_cast<int32_t>(value);
  // Takes effect for 16-bit samples only: 40000.7 truncates to 40000 and is stored as 32767.
  if (whole > std::numeric_limits<Sample>::max())
    return std::numeric_limits<Sample>::max();
  if (whole < std::numeric_limits<Sample>::min())
    return std::numeric_limits<Sample>::min();
  return static_cast<Sample>(whole);
}

template <typename Sample>
void ramp(const Sample *input, Sample *output, uint32_t first_frame,
          uint32_t end_frame, float end_gain, float start_gain,
          uint16_t channels, uint32_t clip_level, uint64_t &passes) {
  // Ends the recursion: a cut at first_frame re-plans an empty range, which returns here
  // uncounted.
  if (end_frame == first_frame || channels == 0) return;
  ++passes;
  float increment =
      (end_gain - start_gain) / static_cast<float>(end_frame - first_frame);
  float g = start_gain;
  const float limit = static_cast<float>(clip_level);
  for (uint32_t f = first_frame; f < end_frame; ++f) {
    // Stepped before use: from 1 to 2 over four frames the gains are 1.25, 1.5, 1.75 and 2.
    g = g + increment;
    for (uint16_t c = 0; c < channels; ++c) {
      const std::size_t at = std::size_t{f} * channels + c;
      const float x = static_cast<float>(input[at]);
      float y = x * g;
      if (std::fabs(y) > limit) {
        g = std::fabs(limit / x);
        // With a cut at frame 4 of 10 the divisor is 6 but five steps remain, so the last gain
        // gets 5/6 of the way.
        increment = (end_gain - g) / static_cast<float>(end_frame - f);
        // Rescales frames already written from input again, so output must not overlap it. The
        // range ends before f, so each nested call is shorter.
        ramp(input, output, first_frame, f, g, start_gain, channels,
             clip_level, passes);
        y = x * g;
      }
      output[at] = to_sample<Sample>(y);
    }
  }
}

}  // namespace

template <typename Sample>
uint64_t defined_ramp(const Sample *input, Sample *output,
                      uint32_t first_frame, uint32_t end_frame,
                      float end_gain, float start_gain, uint16_t channels,
                      uint32_t clip_level) {
  uint64_t passes = 0;
  ramp(input, output, first_frame, end_frame, end_gain, start_gain, channels,
       clip_level, passes);
  return passes;
}

// The template's body is visible only in this source file, so other sample types would fail to
// link.
template uint64_t defined_ramp(const int16_t *, int16_t *, uint32_t,
                               uint32_t, float, float, uint16_t, uint32_t);
template uint64_t defined_ramp(const int32_t *, int32_t *, uint32_t,
                               uint32_t, float, float, uint16_t, uint32_t);

}  // namespace agc::ramp
