/* Peak and RMS level of one analysis window of interleaved samples. */
#ifndef AGC_LEVEL_MEASUREMENT_H
#define AGC_LEVEL_MEASUREMENT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "agc/saturating_conversions.h"

namespace agc {

struct WindowLevels {
  uint32_t peak; /* largest sample magnitude of any channel */
  uint32_t rms;  /* largest per-channel RMS level */
};

/* The unsigned magnitude: -32768 gives 32768, -2^31 gives 2^31. */
template <typename Sample>
constexpr uint32_t magnitude(Sample sample) {
  const uint32_t bits = static_cast<uint32_t>(sample);
  return sample < 0 ? 0u - bits : bits;
}
static_assert(magnitude<int16_t>(-32768) == 32768u);
static_assert(magnitude<int32_t>(-2147483647 - 1) == 2147483648u);
static_assert(magnitude<int32_t>(2147483647) == 2147483647u);

/* Frames [first_frame, end_frame), every channel.  The mean square runs as
 * m = x^2 / n + ((n - 1) / n) * m in double precision, one rounding per
 * operation, so its value is fixed to the last bit (480 samples of 1000 end
 * a hair below 1000000, an RMS of 999). */
template <typename Sample>
WindowLevels measure_window(const Sample *input, uint32_t first_frame,
                            uint32_t end_frame, uint16_t channels) {
  WindowLevels levels{0, 0};
  for (uint16_t channel = 0; channel < channels; ++channel) {
    uint32_t peak = 0;
    double count = 1.0;
    double mean_square = 0.0;
    for (uint32_t frame = first_frame; frame < end_frame; ++frame) {
      const Sample sample = input[std::size_t{frame} * channels + channel];
      peak = std::max(peak, magnitude(sample));
      const double x = static_cast<double>(sample);
      mean_square = (x * x) / count + ((count - 1.0) / count) * mean_square;
      count = count + 1.0;
    }
    levels.peak = std::max(levels.peak, peak);
    levels.rms =
        std::max(levels.rms, truncate_to_uint32(std::sqrt(mean_square)));
  }
  return levels;
}

}  // namespace agc

#endif
