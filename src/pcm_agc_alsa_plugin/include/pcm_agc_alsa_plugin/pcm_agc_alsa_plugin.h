// SPDX-License-Identifier: BSD-3-Clause
/* The extplug PCM of type agc_alsa_plugin: entry point, per-instance
 * private data, and the init, transfer and close callbacks.
 *
 * The handle record (snd_pcm_extplug_t) owns private_data; private_data
 * owns the switch elements, the four processing records built at init and
 * the software-parameters container. */
#ifndef AGC_PCM_AGC_ALSA_PLUGIN_PCM_AGC_ALSA_PLUGIN_H
#define AGC_PCM_AGC_ALSA_PLUGIN_PCM_AGC_ALSA_PLUGIN_H

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include "agc/agc.h"
#include "common/api.h"
#include "filter/filter.h"
#include "plugin_control/plugin_control.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct private_data {
  struct user_control **user_controls;
  struct agc_user_input *agc_user_input;
  struct pcm_settings *pcm_settings;
  struct agc_state *agc_state; /* non-NULL once initialised */
  struct filter_state *filter_state;
  snd_pcm_sw_params_t *sw_params;
} private_data;

/* Entry point alsa-lib calls for a PCM of type agc_alsa_plugin. */
AGC_API int _snd_pcm_agc_alsa_plugin_open(snd_pcm_t **pcmp, const char *name,
                                          snd_config_t *root,
                                          snd_config_t *conf,
                                          snd_pcm_stream_t stream, int mode);

private_data *pcm_agc_alsa_plugin_new_private_data(void);
void pcm_agc_alsa_plugin_free_private_data(private_data *private_data);

int pcm_agc_alsa_plugin_close(snd_pcm_extplug_t *ext);
int pcm_agc_alsa_plugin_hw_params(snd_pcm_extplug_t *ext,
                                  snd_pcm_hw_params_t *params);
int pcm_agc_alsa_plugin_init(snd_pcm_extplug_t *ext);
snd_pcm_sframes_t pcm_agc_alsa_plugin_transfer(
    snd_pcm_extplug_t *ext, const snd_pcm_channel_area_t *dst_areas,
    snd_pcm_uframes_t dst_offset, const snd_pcm_channel_area_t *src_areas,
    snd_pcm_uframes_t src_offset, snd_pcm_uframes_t size);

#ifdef __cplusplus
}
#endif

#endif
