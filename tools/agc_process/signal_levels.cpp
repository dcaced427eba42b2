// SPDX-License-Identifier: BSD-3-Clause
#include "signal_levels.h"

#include <cmath>

namespace agc_process {

namespace {

// Gathers the peak and the sum of squares of all samples added, period after period, and works out
// the RMS from them on request.
template <typename Sample>
void accumulate(const Sample *samples, size_t count, uint32_t &peak,
                double &sum_of_squares) {
  for (size_t i = 0; i < count; ++i) {
    const int64_t value = samples[i];
    const uint32_t magnitude =
        static_cast<uint32_t>(value < 0 ? -value : value);
    if (magnitude > peak) peak = magnitude;
    sum_of_squares += static_cast<double>(value) * static_cast<double>(value);
  }
}

}  // namespace

// Every width but 16 is read as int32_t. `count` is in samples, not frames, so all channels share
// one peak and one sum.
void SignalLevels::add(const void *samples, size_t count,
                       uint16_t bits_per_sample) {
  if (bits_per_sample == 16) {
    accumulate(static_cast<const int16_t *>(samples), count, peak_,
               sum_of_squares_);
  } else {
    accumulate(static_cast<const int32_t *>(samples), count, peak_,
               sum_of_squares_);
  }
  count_ += count;
}

double SignalLevels::rms() const {
  // No samples gives 0 instead of a division by zero. Samples 3 and -4 give the root of 25 / 2,
  // about 3.54.
  return count_ == 0 ? 0.0
                     : std::sqrt(sum_of_squares_ / static_cast<double>(count_));
}

}  // namespace agc_process
