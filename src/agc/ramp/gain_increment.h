// SPDX-License-Identifier: BSD-3-Clause
/* The gain ramp's cut gain and increment at a cut: the gain that brings
 * the sample to the clip level, and the distance left to the end gain over
 * the frames left, with the bits of the float operations |L / float(x)|
 * and (end_gain - gain) / float(frames).
 *
 * Without floating-point hardware it runs on the integer routines, kept
 * out of line: it is reached at cuts only, and inlined into the frame
 * loops around it, it would crowd their registers (measured: the typical
 * speech window 20 instructions a frame dearer at 16 kHz mono).  A product
 * or a difference alone, as at a cut's sample or a cut sequence's links,
 * costs fewer instructions through the library call than through the
 * integer routines out of line. */
#ifndef AGC_RAMP_GAIN_INCREMENT_H
#define AGC_RAMP_GAIN_INCREMENT_H

#include <cmath>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/float_division.h"
#include "exact_arithmetic/unpacked_arithmetic.h"

#if AGC_INTEGER_ARITHMETIC
#define AGC_RAMP_AT_CUTS [[gnu::noinline]] inline
#else
#define AGC_RAMP_AT_CUTS inline
#endif

namespace agc::ramp {

/* The gain that brings a cut sample to the clip level, |L / x|. */
template <typename Sample>
AGC_RAMP_AT_CUTS float cut_gain(float clip_level, Sample sample) {
  return std::fabs(exact::divide(clip_level, exact::to_float(sample)));
}

AGC_RAMP_AT_CUTS float increment_over(float distance, uint32_t frames) {
  return exact::divide_by_count(distance, frames);
}

AGC_RAMP_AT_CUTS float increment_toward(float end_gain, float gain,
                                        uint32_t frames) {
  return exact::divide_by_count(exact::subtract(end_gain, gain), frames);
}

}  // namespace agc::ramp

#endif
