// SPDX-License-Identifier: BSD-3-Clause
/* Automatic gain control: the records that describe a stream and its AGC
 * parameters, the running state, and the per-period entry point.
 *
 * Amplitudes are unsigned 32-bit sample magnitudes of the stream's width,
 * time is counted in analysis windows of window_length frames (10 ms),
 * gains are linear single-precision factors.  Decibels and seconds are
 * converted once, by the constructors.  Every constructor allocates
 * zero-filled, never returns NULL (exhausted memory is fatal), and every
 * destructor accepts NULL.  The caller owns what a constructor returns. */
#ifndef AGC_AGC_H
#define AGC_AGC_H

#include <stdint.h>

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pcm_settings {
  uint32_t rate;            /* frames per second */
  uint16_t bits_per_sample; /* 16 selects signed 16-bit samples, else 32 */
  uint32_t max_amplitude;   /* 2^(bits-1) - 1 */
  uint16_t channels;        /* interleaved samples per frame */
} pcm_settings;

/* Level-dependent target: target = slope * level + offset. */
typedef struct dynamic_range {
  float slope;
  float offset;
} dynamic_range;

typedef struct agc_user_input {
  uint32_t target_level;
  uint32_t threshold;
  struct dynamic_range *dynamic_range; /* owned; NULL when not in use */
  uint32_t above_target_windows;
  uint32_t below_target_windows;
  uint32_t below_threshold_windows;
  uint32_t max_gain;   /* linear factor, integer part only */
  uint32_t clip_level; /* largest output magnitude */
} agc_user_input;

/* gain_mode values */
enum {
  AGC_GAIN_MODE_BELOW_TARGET = 0,
  AGC_GAIN_MODE_ABOVE_TARGET = 1,
  AGC_GAIN_MODE_SETTLED = 2,
  AGC_GAIN_MODE_BELOW_THRESHOLD = 3
};

typedef struct agc_state {
  uint32_t num_windows;    /* capacity of both histories */
  uint32_t filled_windows; /* valid entries, newest at index 0 */
  uint32_t *base_peak;     /* owned, num_windows entries */
  uint32_t *base_rms;      /* owned, num_windows entries */
  uint32_t window_length;  /* frames per analysis window */
  float gain;              /* gain at the end of the last window */
  uint32_t gain_mode;      /* movement under way, AGC_GAIN_MODE_* */
  uint32_t gain_mode_steps;
} agc_state;

AGC_API pcm_settings *agc_new_pcm_settings(uint32_t rate,
                                           uint16_t bits_per_sample,
                                           uint16_t channels);
AGC_API void agc_free_pcm_settings(pcm_settings *pcm_settings);

AGC_API agc_user_input *agc_new_agc_user_input(
    int32_t target_level_db, int32_t threshold_db, int32_t dynamic_range_db,
    float above_target_time, float below_target_time,
    float below_threshold_time, uint32_t max_amplitude, uint32_t rate,
    uint32_t max_gain_db, int32_t clip_level_db);
AGC_API void agc_free_agc_user_input(agc_user_input *agc_user_input);

AGC_API agc_state *agc_new_agc_state(uint32_t rate);
AGC_API void agc_free_agc_state(agc_state *agc_state);

/* Gain-controls one period of frames interleaved samples from input into
 * output, window by window, updating agc_state.  input and output must not
 * overlap: the clipping-safe ramp reads input samples again after it has
 * written output samples. */
AGC_API void set_automatic_gain(const void *input, void *output,
                                uint32_t frames,
                                const agc_user_input *agc_user_input,
                                agc_state *agc_state,
                                const pcm_settings *pcm_settings);

#ifdef __cplusplus
}
#endif

#endif
