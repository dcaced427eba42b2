// SPDX-License-Identifier: BSD-3-Clause
/* The clipping-safe gain ramp as it is defined, in the plain operations.
 *
 * Each frame's gain moves linearly from the start gain toward the end gain.
 * When a sample would exceed the clip level the gain is cut to the value
 * that puts it exactly at the clip level, the rest of the range ramps from
 * the cut gain toward the end gain, and the frames before the cut are
 * re-planned at once, by the same algorithm, to arrive at the cut gain: a
 * re-plan that may cut again.
 *
 * This is the form the output is defined by, and what the tests compare
 * every faster form with (gain_ramp.h and the files it names).  It is
 * exponential in the worst case, so the plugin never runs it. */
#ifndef AGC_RAMP_RAMP_DEFINITION_H
#define AGC_RAMP_RAMP_DEFINITION_H

#include <cstdint>

namespace agc::ramp {

/* Writes frames [first_frame, end_frame) of input to output; returns the
 * number of passes it took (its calls over a non-empty range).  Built for
 * 16-bit and 32-bit samples. */
template <typename Sample>
uint64_t defined_ramp(const Sample *input, Sample *output,
                      uint32_t first_frame, uint32_t end_frame,
                      float end_gain, float start_gain, uint16_t channels,
                      uint32_t clip_level);

}  // namespace agc::ramp

#endif
