// SPDX-License-Identifier: BSD-3-Clause
// The filter's running state (its previous inputs and outputs) as a run of
// values kept elsewhere, and back: what a stream cut at a window boundary
// needs to go on as if it had not been.
#ifndef AGC_FILTER_FILTER_HISTORY_H
#define AGC_FILTER_FILTER_HISTORY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/filter.h"

namespace agc::filter {

// Values of the running state of `channels` channels.
inline size_t history_values(uint16_t channels) {
  return 6 * size_t{channels};
}

inline void save_history(const filter_state &state, uint16_t channels,
                         float *values) {
  const size_t half = history_values(channels) / 2;
  memcpy(values, state.previous_inputs, half * sizeof(float));
  memcpy(values + half, state.previous_outputs, half * sizeof(float));
}

inline void restore_history(filter_state &state, uint16_t channels,
                            const float *values) {
  const size_t half = history_values(channels) / 2;
  memcpy(state.previous_inputs, values, half * sizeof(float));
  memcpy(state.previous_outputs, values + half, half * sizeof(float));
}

}  // namespace agc::filter

#endif
