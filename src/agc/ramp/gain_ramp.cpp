// SPDX-License-Identifier: BSD-3-Clause
/* The C entries of the gain ramp: the sample layout picked, and the size of
 * a stream's scratch. */
#include <cstddef>
#include <cstdint>

#include "agc/agc_unexported.h"
#include "ramp/cut_thresholds.h"
#include "ramp/gain_ramp.h"

// Turns untyped C calls into the typed ramp and sizes the scratch the ramp casts to
// cut_thresholds, so size and ramp must be given the same channel count.
static_assert(alignof(agc::ramp::cut_thresholds<2>) <= alignof(double) &&
                  alignof(agc::ramp::cut_thresholds<1>) <= alignof(double),
              "a scratch on a double's boundary holds the thresholds");

extern "C" {

size_t agc_ramp_scratch_bytes(uint16_t channels) {
  switch (channels) {
    case 1:
      return sizeof(agc::ramp::cut_thresholds<1>);
    case 2:
      return sizeof(agc::ramp::cut_thresholds<2>);
    // Other channel counts need no scratch: the ramp passes them null thresholds and never
    // searches by them.
    default:
      return 0;
  }
}

// Buffers start at frame 0, not first_frame: stereo frame 100 begins at sample 200. A null scratch
// only forgoes the threshold search; zero channels or an empty range writes nothing.
void agc_apply_gain_ramp(const void *input, void *output, uint32_t first_frame,
                         uint32_t end_frame, float end_gain, float start_gain,
                         uint16_t channels, uint16_t bits_per_sample,
                         uint32_t clip_level, agc_ramp_scratch *scratch) {
  if (bits_per_sample == 16) {
    agc::ramp::apply_gain_ramp(static_cast<const int16_t *>(input),
                               static_cast<int16_t *>(output), first_frame,
                               end_frame, end_gain, start_gain, channels,
                               clip_level, scratch);
  } else {
    // Every width other than 16 is read and written as 32-bit samples.
    agc::ramp::apply_gain_ramp(static_cast<const int32_t *>(input),
                               static_cast<int32_t *>(output), first_frame,
                               end_frame, end_gain, start_gain, channels,
                               clip_level, scratch);
  }
}

}  // extern "C"
