// SPDX-License-Identifier: BSD-3-Clause
/* One window step of the gain toward the gain that brings the measured
 * level to the desired level, spread over a movement of `windows` steps. */
#include <cstdint>

#include "agc/agc.h"
#include "agc/agc_unexported.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/float_division.h"

extern "C" {

void agc_update_gain(uint32_t target_level, agc_state *agc_state,
                     const dynamic_range *dynamic_range, uint32_t level,
                     uint32_t gain_mode, uint32_t windows) {
  namespace exact = agc::exact;
  const float level_f = exact::unsigned_to_float(level);
  const float desired_level =
      dynamic_range != nullptr
          ? exact::add(exact::multiply(dynamic_range->slope, level_f),
                       dynamic_range->offset)
          : exact::unsigned_to_float(target_level);

  uint32_t remaining_windows;
  if (agc_state->gain_mode != gain_mode) {
    agc_state->gain_mode = gain_mode;
    agc_state->gain_mode_steps = 0;
    remaining_windows = windows;
  } else {
    // More steps than windows happens only for repeated settled requests
    // after a movement ran out; the movement is over, not 2^32 windows long.
    remaining_windows = windows > agc_state->gain_mode_steps
                            ? windows - agc_state->gain_mode_steps
                            : 0;
  }
  const float remaining = exact::unsigned_to_float(remaining_windows);

  // A whole number converted is below 1 only when it is 0.
  if (AGC_INTEGER_ARITHMETIC ? remaining_windows == 0 : remaining < 1.0f) {
    agc_state->gain_mode = AGC_GAIN_MODE_SETTLED;
    agc_state->gain = level == 0 ? 1.0f : exact::divide(desired_level, level_f);
    return;
  }

  float gain = agc_state->gain;
  if (level != 0) {
    const float desired_gain = exact::divide(desired_level, level_f);
    const float gap = exact::subtract(gain, desired_gain);
    gain = exact::subtract(gain, exact::divide(gap, remaining));
  }
  agc_state->gain = gain;
  agc_state->gain_mode_steps += 1;
}

}  // extern "C"
