// SPDX-License-Identifier: BSD-3-Clause
/* Signals that make the gain control's costliest windows: loud sound
 * arriving while the gain sits at its ceiling after a quiet passage, so
 * that the clipping guard cuts the ramp at frame after frame and re-plans
 * what it wrote.  Each is a quiet floor (above the threshold, so the gain
 * climbs to its 60 dB ceiling) followed by one kind of onset; every one is
 * generated from fixed seeds and is the same for every build and target.
 *
 * Beside them, digital silence with rare clicks, a signal whose filter state
 * decays through very small values between the clicks. */
#ifndef AGC_BENCH_PEERS_ONSET_SIGNALS_H
#define AGC_BENCH_PEERS_ONSET_SIGNALS_H

#include <cstdint>
#include <vector>

#include "test_signals.h"

namespace agc_bench {

struct OnsetSignal {
  const char *name;  // row label
  // Interleaved full-scale values (-1 .. 1) for the rate and channel count.
  std::vector<float> (*make)(uint32_t rate, uint16_t channels);
};

// The onsets, in table order.
const std::vector<OnsetSignal> &onset_signals();

// Digital silence with a click every 1.2 s.
std::vector<float> make_silence_with_clicks(uint32_t rate, uint16_t channels);

}  // namespace agc_bench

#endif
