/* The filter with the gain control's window measurement in the same loop,
 * for a caller that hands the filtered period to the gain control as one
 * analysis window. */
#ifndef AGC_FILTER_FILTER_LEVELS_H
#define AGC_FILTER_FILTER_LEVELS_H

#include <stdint.h>

#include "filter/filter.h"

#ifdef __cplusplus
extern "C" {
#endif

#if !AGC_INTEGER_ARITHMETIC
/* With floating-point hardware only, where the measurement's chain is worth
 * hiding: filters as filter_add_IIR_filter does, and writes to mean_squares[c] the
 * mean square of channel c's filtered samples by the gain control's rule:
 * m = x^2 / n + ((n - 1) / n) * m in double precision, n from 1 at the
 * period's first frame (0 for an empty period). */
void filter_add_IIR_filter_measuring(void *samples, filter_state *filter_state,
                                     uint32_t frames, uint16_t channels,
                                     uint16_t bits_per_sample,
                                     double *mean_squares);
#endif

#ifdef __cplusplus
}
#endif

#endif
