// SPDX-License-Identifier: BSD-3-Clause
// Silence into a filter at rest.  With zero input, a state whose inputs are
// zero and whose two outputs are one value that a step of the recursion
// gives back stays so for ever: every output is that value, truncated to
// the sample 0, and every input the histories keep is 0.  Zero is such a
// value, and so are the smallest subnormal ones, where single-precision
// rounding stops the decay after a click: from then on every step of the
// recursion would take subnormal operands, which many CPUs handle slowly,
// to change nothing.
#ifndef AGC_FILTER_SILENCE_AT_REST_H
#define AGC_FILTER_SILENCE_AT_REST_H

#include <cstdint>

#include "filter/filter.h"

namespace agc::filter {

// True when the period of `frames` frames is silence into a filter at
// rest: the samples are left as they are (the recursion would write 0 over
// every 0) and the histories are set as its steps would set them.
// Otherwise false, with nothing changed.  Periods of fewer than three
// frames keep older history entries and are left to the recursion.
bool pass_silence_at_rest(const void *samples, filter_state *filter_state,
                          uint32_t frames, uint16_t channels,
                          uint16_t bits_per_sample);

}  // namespace agc::filter

#endif
