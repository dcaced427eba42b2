#include "agc/level_history.h"

#include <algorithm>
#include <cstdint>

#include "agc/saturating_conversions.h"

namespace agc {

uint32_t running_average(const uint32_t *entries, uint32_t count) {
  uint32_t average = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const float seen = static_cast<float>(i + 1);
    const float kept = (static_cast<float>(i) / seen) *
                       static_cast<float>(average);
    const float added = static_cast<float>(entries[i]) / seen;
    average = truncate_to_uint32(kept + added);
  }
  return average;
}

void record_window_levels(agc_state &agc_state, uint32_t peak, uint32_t rms) {
  if (agc_state.filled_windows == 0) {
    agc_state.filled_windows = 1;
  } else {
    const uint32_t kept =
        std::min(agc_state.filled_windows, agc_state.num_windows - 1);
    std::copy_backward(agc_state.base_peak, agc_state.base_peak + kept,
                       agc_state.base_peak + kept + 1);
    std::copy_backward(agc_state.base_rms, agc_state.base_rms + kept,
                       agc_state.base_rms + kept + 1);
    agc_state.filled_windows = std::min(agc_state.filled_windows + 1,
                                        agc_state.num_windows);
  }
  agc_state.base_peak[0] = peak;
  agc_state.base_rms[0] = rms;
}

}  // namespace agc
