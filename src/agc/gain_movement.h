// SPDX-License-Identifier: BSD-3-Clause
/* Which gain movement a window's peak asks for, and over how many windows. */
#ifndef AGC_GAIN_MOVEMENT_H
#define AGC_GAIN_MOVEMENT_H

#include <cstdint>

#include "agc/agc.h"

namespace agc {

struct gain_movement {
  uint32_t gain_mode; /* AGC_GAIN_MODE_* */
  uint32_t windows;   /* movement length; 0 when settled */
};

constexpr gain_movement choose_gain_movement(uint32_t peak,
                                            const agc_user_input &params) {
  if (peak < params.threshold)
    return {AGC_GAIN_MODE_BELOW_THRESHOLD, params.below_threshold_windows};
  if (peak > params.target_level)
    return {AGC_GAIN_MODE_ABOVE_TARGET, params.above_target_windows};
  if (peak < params.target_level)
    return {AGC_GAIN_MODE_BELOW_TARGET, params.below_target_windows};
  return {AGC_GAIN_MODE_SETTLED, 0};
}

}  // namespace agc

#endif
