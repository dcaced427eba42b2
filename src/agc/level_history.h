/* The one-second history of window levels in agc_state: newest entry at
 * index 0, filled_windows entries valid. */
#ifndef AGC_LEVEL_HISTORY_H
#define AGC_LEVEL_HISTORY_H

#include <cstdint>

#include "agc/agc.h"

namespace agc {

/* Mean of entries[0 .. count) by a running average that truncates to an
 * integer after every entry, in single precision; it can fall below the
 * exact mean (3, 0, 0 gives 0). */
uint32_t running_average(const uint32_t *entries, uint32_t count);

/* Makes the window the newest entry of both histories, dropping the oldest
 * once they are full. */
void record_window_levels(agc_state &agc_state, uint32_t peak, uint32_t rms);

}  // namespace agc

#endif
