// SPDX-License-Identifier: BSD-3-Clause
/* The C entry of the gain ramp: picks the sample layout. */
#include <cstdint>

#include "agc/agc_unexported.h"
#include "gain_ramp.h"

extern "C" {

// Only a bits_per_sample of 16 selects int16_t; any other value reads and writes int32_t, so the
// buffers must hold samples of that width. The frame bounds are passed on unchanged, so both
// pointers refer to frame 0, not to first_frame. end_gain precedes start_gain.
void agc_apply_gain_ramp(const void *input, void *output, uint32_t first_frame,
                         uint32_t end_frame, float end_gain, float start_gain,
                         uint16_t channels, uint16_t bits_per_sample,
                         uint32_t clip_level) {
  if (bits_per_sample == 16) {
    agc::apply_gain_ramp(static_cast<const int16_t *>(input),
                         static_cast<int16_t *>(output), first_frame,
                         end_frame, end_gain, start_gain, channels, clip_level);
  } else {
    agc::apply_gain_ramp(static_cast<const int32_t *>(input),
                         static_cast<int32_t *>(output), first_frame,
                         end_frame, end_gain, start_gain, channels, clip_level);
  }
}

}  // extern "C"
