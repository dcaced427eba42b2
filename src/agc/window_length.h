// SPDX-License-Identifier: BSD-3-Clause
/* The analysis window: 10 ms of frames, rounded up. */
#ifndef AGC_WINDOW_LENGTH_H
#define AGC_WINDOW_LENGTH_H

#include <cmath>
#include <cstdint>

namespace agc {

inline constexpr double kWindowSeconds = 0.01;

/* Kept in double: the window counts divide by it before any truncation. */
inline double window_length_frames(uint32_t rate) {
  return std::ceil(static_cast<double>(rate) * kWindowSeconds);
}

}  // namespace agc

#endif
