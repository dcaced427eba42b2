// SPDX-License-Identifier: BSD-3-Clause
/* Links the exported module functions through the installed headers and
 * pkg-config file, as other code on the system would, and runs them once:
 * one 16-bit stereo period through the filter and the gain control, the
 * fixed-point helpers, and the control lists. */
#include <agc/agc.h>
#include <filter/filter.h>
#include <fixed_point/fixed_point.h>
#include <plugin_control/plugin_control.h>

#include <stdint.h>
#include <stdio.h>

int main(void) {
  enum { kFrames = 960, kChannels = 2 };
  static int16_t input[kFrames * kChannels];
  static int16_t output[kFrames * kChannels];
  for (int i = 0; i < kFrames * kChannels; ++i) {
    input[i] = (int16_t)((i % 48) * 40 - 960);
  }

  pcm_settings *settings = agc_new_pcm_settings(48000, 16, kChannels);
  agc_user_input *params = agc_new_agc_user_input(
      -12, -80, 0, 0.4f, 0.04f, 3.0f, settings->max_amplitude, settings->rate,
      60, -1);
  agc_state *state = agc_new_agc_state(settings->rate);
  filter_state *filter = filter_new_filter_state(kChannels, 48000);
  filter_add_IIR_filter(input, filter, kFrames, kChannels, 16);
  set_automatic_gain(input, output, kFrames, params, state, settings);

  int failures = 0;
  if (settings->max_amplitude != 32767 || params->target_level != 8230 ||
      state->window_length != 480) {
    fprintf(stderr, "unexpected records\n");
    ++failures;
  }
  if (!(state->gain > 1.0f)) {
    fprintf(stderr, "a quiet period did not raise the gain\n");
    ++failures;
  }
  if (fx_xtoi_64(fx_mulx_64(fx_itox_64(2, 16), fx_itox_64(3, 16), 16), 16) != 6) {
    fprintf(stderr, "fixed-point product is wrong\n");
    ++failures;
  }
  snd_config_t **configs = plugin_control_new_config_list();
  user_control **controls = plugin_control_new_user_control_list();
  if (configs == NULL || configs[0] != NULL || controls == NULL ||
      controls[0] != NULL) {
    fprintf(stderr, "new lists are not empty\n");
    ++failures;
  }
  plugin_control_free_user_control_list(controls);
  plugin_control_free_config_list(configs);

  filter_free_filter_state(filter);
  agc_free_agc_state(state);
  agc_free_agc_user_input(params);
  agc_free_pcm_settings(settings);
  if (failures == 0) printf("exported functions linked and ran\n");
  return failures == 0 ? 0 : 1;
}
