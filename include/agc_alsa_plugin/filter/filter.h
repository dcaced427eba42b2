// SPDX-License-Identifier: BSD-3-Clause
/* High-pass filter: a 60 Hz second-order Butterworth biquad per stream,
 * run in single precision on every channel, in place.
 *
 * Both histories hold the last 3 * channels values of the interleaved
 * stream in reverse order: index 0 is the last channel of the newest frame,
 * index channels - 1 is channel 0 of the newest frame, and so on. */
#ifndef AGC_FILTER_FILTER_H
#define AGC_FILTER_FILTER_H

#include <stdint.h>

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct filter_state {
  float *previous_inputs;  /* owned, 3 * channels values */
  float *previous_outputs; /* owned, 3 * channels values */
  float *denominator;      /* owned, a0 (1.0), a1, a2 */
  float *numerator;        /* owned, b0, b1, b2 */
} filter_state;

/* A filter at rest for the channel count; the coefficients of `rate`, or
 * all zero for a rate outside 8000 to 192000 Hz.
 * Never returns NULL. */
AGC_API filter_state *filter_new_filter_state(uint16_t channels,
                                              uint32_t rate);
AGC_API void filter_free_filter_state(filter_state *filter_state);

/* Filters frames * channels interleaved samples in place (16-bit when
 * bits_per_sample is 16, else 32-bit) and advances the histories, so that
 * consecutive calls form one continuous stream.  channels must be the count
 * the state was built for. */
AGC_API void filter_add_IIR_filter(void *samples, filter_state *filter_state,
                                   uint32_t frames, uint16_t channels,
                                   uint16_t bits_per_sample);

#ifdef __cplusplus
}
#endif

#endif
