/* Functions internal to the agc module: not exported by the shared object,
 * declared here for set_automatic_gain, the record constructors and the
 * unit tests. */
#ifndef AGC_AGC_INTERNAL_H
#define AGC_AGC_INTERNAL_H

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

/* Writes frames [first_frame, end_frame) of input to output under a linear
 * gain ramp from start_gain to end_gain that never lets a sample exceed
 * clip_level.  input and output must not overlap. */
void agc_apply_gain_ramp(const void *input, void *output,
                         uint32_t first_frame, uint32_t end_frame,
                         float end_gain, float start_gain, uint16_t channels,
                         uint16_t bits_per_sample, uint32_t clip_level);

#ifdef __cplusplus
}
#endif

#endif
