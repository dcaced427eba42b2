// SPDX-License-Identifier: BSD-3-Clause
/* Functions of the agc module that the shared object does not export:
 * shared with the processing chain, the offline tool and the unit tests. */
#ifndef AGC_AGC_AGC_UNEXPORTED_H
#define AGC_AGC_AGC_UNEXPORTED_H

#include <stddef.h>

#include "agc/agc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Built by agc_new_agc_user_input when dynamic_range_db is not 0. */
dynamic_range *agc_new_dynamic_range(uint32_t threshold,
                                     uint32_t max_amplitude,
                                     int32_t target_level_db,
                                     int32_t dynamic_range_db);

/* Moves agc_state->gain one window step toward the gain that brings level
 * to the desired level, over a movement of `windows` windows. */
void agc_update_gain(uint32_t target_level, agc_state *agc_state,
                     const dynamic_range *dynamic_range, uint32_t level,
                     uint32_t gain_mode, uint32_t windows);

/* Where the gain ramp of a stream keeps what it works out to search the
 * cuts of a window that cuts at frame after frame: built with the stream's
 * records, so that the ramp takes none of the audio thread's stack for it.
 * agc_ramp_scratch_bytes(channels) bytes on a double's boundary, for the
 * stream's channel count (0 bytes, and no scratch, where its ramp never
 * searches).  Without a scratch the ramp gives the same output, looking
 * for every cut frame by frame. */
typedef struct agc_ramp_scratch agc_ramp_scratch;
size_t agc_ramp_scratch_bytes(uint16_t channels);

/* Writes frames [first_frame, end_frame) of input to output under a linear
 * gain ramp from start_gain to end_gain that never lets a sample exceed
 * clip_level.  input and output must not overlap.  scratch may be NULL. */
void agc_apply_gain_ramp(const void *input, void *output,
                         uint32_t first_frame, uint32_t end_frame,
                         float end_gain, float start_gain, uint16_t channels,
                         uint16_t bits_per_sample, uint32_t clip_level,
                         agc_ramp_scratch *scratch);

/* What the gain control measured and decided for one analysis window. */
typedef struct agc_window_report {
  uint32_t peak;        /* largest sample magnitude in the window */
  uint32_t rms;         /* largest per-channel RMS level */
  uint32_t level;       /* input level the gain was stepped against */
  uint32_t gain_mode;   /* movement the peak asked for, AGC_GAIN_MODE_* */
  uint32_t windows;     /* that movement's length in windows */
  uint32_t sudden_rise; /* 1 when the history was cut to this window */
  float gain;           /* gain at the window's end, after the clipping
                           guard and the max_gain ceiling */
} agc_window_report;

/* Gain-controls the one window [first_frame, end_frame) of a period, as
 * set_automatic_gain does for each window it cuts: calling it for those
 * windows in turn gives the same output and state.  Indexing, layout and
 * the no-overlap rule are those of set_automatic_gain; ramp_scratch is the
 * stream's (agc_ramp_scratch_bytes) or NULL. */
agc_window_report agc_process_window(const void *input, void *output,
                                     uint32_t first_frame, uint32_t end_frame,
                                     const agc_user_input *agc_user_input,
                                     agc_state *agc_state,
                                     const pcm_settings *pcm_settings,
                                     agc_ramp_scratch *ramp_scratch);

#if !AGC_INTEGER_ARITHMETIC
/* Gain-controls a period of frames (at most one window long, so one
 * window) as agc_process_window does, given the period's input measured
 * as the processing chain's filter measures it while filtering: its peak
 * (the largest magnitude of any sample) and each channel's mean square by
 * the measurement's rule.  An empty period changes nothing and reports
 * zeros. */
agc_window_report agc_process_measured_window(
    const void *input, void *output, uint32_t frames, uint32_t peak,
    const double *mean_squares, const agc_user_input *agc_user_input,
    agc_state *agc_state, const pcm_settings *pcm_settings,
    agc_ramp_scratch *ramp_scratch);
#endif

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace agc {

/* agc_process_window and agc_process_measured_window with the gain ceiling
 * given as a linear factor, in place of agc_user_input's whole factor: the
 * ceiling of a max_gain in dB (max_gain_factor()), as the processing chain
 * runs the gain control for the PCM block and the offline tool. */
agc_window_report process_window_capped(
    const void *input, void *output, uint32_t first_frame, uint32_t end_frame,
    const agc_user_input *agc_user_input, float max_gain,
    agc_state *agc_state, const pcm_settings *pcm_settings,
    agc_ramp_scratch *ramp_scratch);
#if !AGC_INTEGER_ARITHMETIC
agc_window_report process_measured_window_capped(
    const void *input, void *output, uint32_t frames, uint32_t peak,
    const double *mean_squares, const agc_user_input *agc_user_input,
    float max_gain, agc_state *agc_state, const pcm_settings *pcm_settings,
    agc_ramp_scratch *ramp_scratch);
#endif

/* 10^(max_gain_db / 20) rounded to single precision, the same bits on
 * every target: a whole power of ten times one of twenty constants, one
 * double multiplication.  60 dB gives exactly 1000, the whole factor of
 * agc_user_input; 9 dB gives 2.8183829, where the whole factor is 2. */
float max_gain_factor(uint32_t max_gain_db);

}  // namespace agc
#endif

#endif
