// SPDX-License-Identifier: BSD-3-Clause
/* Where a pass of the gain ramp last cut. */
#ifndef AGC_RAMP_GAIN_CUT_H
#define AGC_RAMP_GAIN_CUT_H

#include <cstdint>

namespace agc::ramp {

/* The frame, the gain it was cut to, and, from a pass that only looks, the
 * gain and increment in force before that frame, from which running the
 * pass again from that frame on repeats the cut and everything after it;
 * and, from the frame-by-frame passes, how many samples they cut. */
struct gain_cut {
  bool happened;
  uint32_t frame;
  float gain;
  float gain_before;
  float increment_before;
  uint32_t cuts;
};

}  // namespace agc::ramp

#endif
