// SPDX-License-Identifier: BSD-3-Clause
// The filter with the gain control's window measurement in the same loop,
// for targets with floating-point hardware.
#ifndef AGC_CHAIN_MEASURING_FILTER_H
#define AGC_CHAIN_MEASURING_FILTER_H

#include <cstdint>

#include "chain/processing_chain.h"
#include "filter/filter.h"

namespace agc::chain {

#if !AGC_INTEGER_ARITHMETIC
// Filters `source` into `filtered` (one buffer, or two that do not
// overlap) as filter_add_IIR_filter does in place, writes to
// mean_squares[c] the mean square of channel c's filtered samples by the
// gain control's rule:
// m = x^2 / n + ((n - 1) / n) * m in double precision, n from 1 at the
// period's first frame (0 for an empty period), and returns their peak,
// the largest magnitude of any filtered sample (0 for an empty period).
// Where `copy` is given, the source samples are also copied there as they
// are read, before any is overwritten.
uint32_t filter_measuring(const void *source, void *filtered,
                          filter_state *filter_state, uint32_t frames,
                          uint16_t channels,
                          uint16_t bits_per_sample, double *mean_squares,
                          const source_copy *copy = nullptr);
#endif

}  // namespace agc::chain

#endif
