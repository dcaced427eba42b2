// SPDX-License-Identifier: BSD-3-Clause
// The handle record alsa-lib hands the plugin's callbacks, for tests that
// call them directly.
#ifndef AGC_TESTS_PCM_AGC_ALSA_PLUGIN_PLAYBACK_HANDLE_H
#define AGC_TESTS_PCM_AGC_ALSA_PLUGIN_PLAYBACK_HANDLE_H

#include <stdlib.h>

#include <alsa/asoundlib.h>
#include <alsa/pcm_extplug.h>

#include "common/plugin_name.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "plugin_test_support.h"

namespace plugin_test {

// A playback stream of `format` over `pcm` with fresh private data, as the
// open leaves it before init; pcm_agc_alsa_plugin_close frees both.
inline snd_pcm_extplug_t *new_playback_handle(snd_pcm_t *pcm,
                                              const stream_format &format) {
  auto *ext = static_cast<snd_pcm_extplug_t *>(
      calloc(1, sizeof(snd_pcm_extplug_t)));
  ext->name = AGC_PLUGIN_NAME;
  ext->pcm = pcm;
  ext->stream = SND_PCM_STREAM_PLAYBACK;
  ext->format = format.format;
  ext->rate = format.rate;
  ext->channels = format.channels;
  ext->private_data = pcm_agc_alsa_plugin_new_private_data();
  return ext;
}

}  // namespace plugin_test

#endif
