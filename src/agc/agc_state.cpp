// SPDX-License-Identifier: BSD-3-Clause
/* The running state of one stream's gain control: a one-second history of
 * window levels sized once from the rate, unity gain, no movement yet. */
#include <cstdint>
#include <cstdlib>

#include "agc/agc.h"
#include "agc/saturating_conversions.h"
#include "window_length.h"
#include "common/fatal_assert.h"

extern "C" {

/* rate must be at least 1: a window length of 0 has no history size. */
agc_state *agc_new_agc_state(uint32_t rate) {
  agc_state *agc_state =
      static_cast<struct agc_state *>(calloc(1, sizeof(struct agc_state)));
  FATAL_ASSERT(agc_state != NULL);
  agc_state->window_length =
      agc::truncate_to_uint32(agc::window_length_frames(rate));
  agc_state->num_windows = rate / agc_state->window_length;
  agc_state->base_peak =
      static_cast<uint32_t *>(calloc(agc_state->num_windows, sizeof(uint32_t)));
  FATAL_ASSERT(agc_state->base_peak != NULL);
  agc_state->base_rms =
      static_cast<uint32_t *>(calloc(agc_state->num_windows, sizeof(uint32_t)));
  FATAL_ASSERT(agc_state->base_rms != NULL);
  agc_state->filled_windows = 0;
  agc_state->gain = 1.0f;
  return agc_state;
}

void agc_free_agc_state(agc_state *agc_state) {
  if (agc_state == NULL) return;
  free(agc_state->base_peak);
  free(agc_state->base_rms);
  free(agc_state);
}

}  // extern "C"
