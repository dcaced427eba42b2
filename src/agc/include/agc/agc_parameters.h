// SPDX-License-Identifier: BSD-3-Clause
// The gain control's parameters in user units, and the values the plugin
// runs with.  agc_user_input is built from them once per stream, by the one
// helper below, which converts decibels and seconds for the stream's full
// scale and rate.
#ifndef AGC_AGC_AGC_PARAMETERS_H
#define AGC_AGC_AGC_PARAMETERS_H

#include <cstdint>

#include "agc/agc.h"

namespace agc {

// Default-constructed: the plugin's values.
struct parameters {
  int32_t target_level_db = -12;   // output peak level steered to, dBFS
  int32_t threshold_db = -80;      // window peaks below it are silence, dBFS
  int32_t dynamic_range_db = 0;    // target's rise up to full scale; 0: off
  float above_target_seconds = 0.4f;    // gain movement while above target
  float below_target_seconds = 0.04f;   // while below target
  float below_threshold_seconds = 3.0f; // back to unity in silence
  uint32_t max_gain_db = 60;       // agc_user_input keeps the factor's
                                   // integer part (6 dB gives 1); the
                                   // processing chain caps at the factor
                                   // itself (max_gain_factor())
  int32_t clip_level_db = -1;      // no output sample above it, dBFS

  // Speech-aware levelling (src/levelling), on when any of its keys is
  // given.
  bool levelling = false;
  int32_t loudness_target_db = -23;  // speech loudness steered to, dBFS RMS
  int32_t speech_margin_db = 3;      // speech stands this far above the room
  int32_t rest_gain_db = 0;          // gain after a long silence, dB
  float rest_seconds = 10.0f;        // silence before the gain rests
  float loudness_seconds = 0.4f;     // speech the loudness averages over

  // The plugin's alone (the offline tool has no rewinds): analysis windows
  // its rewind history keeps, 0 to keep none.
  uint32_t rewind_windows = 32;
  // Whether a mixer element beside the switch shows the gain.
  bool show_gain = false;

  bool operator==(const parameters &) const = default;
};

// agc_new_agc_user_input for the stream of `pcm_settings`; never returns
// NULL.
agc_user_input *new_user_input(const parameters &parameters,
                               const pcm_settings &pcm_settings);

}  // namespace agc

#endif
