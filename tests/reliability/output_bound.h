// SPDX-License-Identifier: BSD-3-Clause
// The largest output magnitude the plugin may write: its clip level of -1
// dBFS, exactly for 16-bit samples; for 32-bit samples one single-precision
// step above it, since the gain control compares products rounded to single
// precision against the clip level as a float.
#ifndef AGC_TESTS_RELIABILITY_OUTPUT_BOUND_H
#define AGC_TESTS_RELIABILITY_OUTPUT_BOUND_H

#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace reliability {

constexpr int64_t kClipLevel16 = 29203;
constexpr int64_t kClipLevel32 = 1913946815;

inline int64_t output_bound(snd_pcm_format_t format) {
  if (format != SND_PCM_FORMAT_S32_LE) return kClipLevel16;
  return static_cast<int64_t>(
      std::nextafter(static_cast<float>(kClipLevel32),
                     std::numeric_limits<float>::infinity()));
}

}  // namespace reliability

#endif
