// SPDX-License-Identifier: BSD-3-Clause
// The gain control's state taken apart for a copy kept elsewhere (the
// rewind history keeps one per window): the scalars whole, the level
// history entry by entry, so that a keeper of many copies can share their
// entries.  Putting both back gives the state they were taken from.
#ifndef AGC_AGC_STATE_SNAPSHOT_H
#define AGC_AGC_STATE_SNAPSHOT_H

#include <cstdint>

#include "agc/agc.h"

namespace agc {

struct gain_scalars {
  uint32_t filled_windows;  // entries of the level history in use
  float gain;
  uint32_t gain_mode;
  uint32_t gain_mode_steps;
};

struct level_entry {
  uint32_t peak;
  uint32_t rms;
};

inline gain_scalars scalars_of(const agc_state &state) {
  return {state.filled_windows, state.gain, state.gain_mode,
          state.gain_mode_steps};
}

inline void restore_scalars(agc_state &state, const gain_scalars &scalars) {
  state.filled_windows = scalars.filled_windows;
  state.gain = scalars.gain;
  state.gain_mode = scalars.gain_mode;
  state.gain_mode_steps = scalars.gain_mode_steps;
}

// Entry `age` of the level history, 0 the newest (below filled_windows).
inline level_entry level_at(const agc_state &state, uint32_t age) {
  return {state.base_peak[age], state.base_rms[age]};
}

inline void restore_level(agc_state &state, uint32_t age,
                          const level_entry &entry) {
  state.base_peak[age] = entry.peak;
  state.base_rms[age] = entry.rms;
}

}  // namespace agc

#endif
