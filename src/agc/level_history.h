// SPDX-License-Identifier: BSD-3-Clause
/* The one-second history of window levels in agc_state: newest entry at
 * index 0, filled_windows entries valid. */
#ifndef AGC_LEVEL_HISTORY_H
#define AGC_LEVEL_HISTORY_H

#include <cstdint>

#include "agc/agc.h"

namespace agc {

/* Each average runs over the entries newest first and truncates to an
 * integer after every entry, in single precision, so it can fall below the
 * exact mean (3, 0, 0 gives 0). */
struct history_averages {
  uint32_t previous_peak; /* of base_peak before the window is recorded */
  uint32_t previous_rms;  /* of base_rms before the window is recorded */
  uint32_t recorded_peak; /* of base_peak once record_window_levels has
                             recorded a window of this peak */
};

/* The three averages one window needs, in one pass: they do not depend on
 * each other, so their chains of truncations run side by side.  The state
 * is not changed. */
history_averages average_history(const agc_state &agc_state, uint32_t peak);

/* One step of those averages from integer routines, with the bits of the
 * single-precision step; the averages use it on targets without
 * floating-point hardware.  i < 100. */
uint32_t integer_average_step(uint32_t average, uint32_t entry, uint32_t i);

/* Makes the window the newest entry of both histories, dropping the oldest
 * once they are full. */
void record_window_levels(agc_state &agc_state, uint32_t peak, uint32_t rms);

}  // namespace agc

#endif
