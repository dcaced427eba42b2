// SPDX-License-Identifier: BSD-3-Clause
/* The cut frames of one pass of the gain ramp, each with the gain and the
 * increment it left in force, for the next pass to go by
 * (dominated_pass.h).  Up to a fixed number of them: a pass that cuts at
 * more frames leaves an incomplete record, which the next pass ignores. */
#ifndef AGC_RAMP_PASS_CUTS_H
#define AGC_RAMP_PASS_CUTS_H

#include <cstdint>

namespace agc::ramp {

struct pass_cuts {
  /* Passes that cut at more frames than this are searched by the cut
   * thresholds (cut_search.h) where there are any; 64 frames of three
   * values keep the record under 800 bytes on the audio thread's stack. */
  static constexpr uint32_t kCapacity = 64;

  bool complete;
  uint32_t count;
  float start_increment;
  uint32_t frame[kCapacity];
  float gain[kCapacity];
  float increment[kCapacity];

  void begin(float increment_at_start) {
    complete = true;
    count = 0;
    start_increment = increment_at_start;
  }

  void add(uint32_t cut_frame, float gain_after, float increment_after) {
    if (count == kCapacity) {
      complete = false;
      return;
    }
    frame[count] = cut_frame;
    gain[count] = gain_after;
    increment[count] = increment_after;
    ++count;
  }
};

}  // namespace agc::ramp

#endif
