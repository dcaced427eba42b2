// SPDX-License-Identifier: BSD-3-Clause
// Declaring the supported formats to alsa-lib, and the hw_params callback
// that refuses the rates the gain control cannot run at and notes the
// buffer size for the rewind history and the application's access.
#include "stream_formats.h"

#include <errno.h>

#include "common/sample_rates.h"
#include "plugin_refusal.h"
#include "private_data_storage.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"

int pcm_agc_alsa_plugin_declare_formats(snd_pcm_extplug_t *ext) {
  int err = snd_pcm_extplug_set_param_list(ext, SND_PCM_EXTPLUG_HW_FORMAT,
                                           kSupportedFormats.size(),
                                           kSupportedFormats.data());
  if (err >= 0) {
    err = snd_pcm_extplug_set_slave_param_list(
        ext, SND_PCM_EXTPLUG_HW_FORMAT, kSupportedFormats.size(),
        kSupportedFormats.data());
  }
  if (err >= 0) {
    err = snd_pcm_extplug_set_param_link(ext, SND_PCM_EXTPLUG_HW_FORMAT, 1);
  }
  if (err < 0) {
    PLUGIN_REFUSAL("Unable to declare the formats of %s: %s", ext->name,
                   snd_strerror(err));
  }
  return err;
}

int pcm_agc_alsa_plugin_check_rate(unsigned int rate) {
  if (agc::is_supported_rate(rate)) return 0;
  PLUGIN_REFUSAL(
      "Unsupported sample rate %u Hz. Supported sample rates are %u to %u Hz",
      rate, agc::kLowestRate, agc::kHighestRate);
  return -EINVAL;
}

extern "C" int pcm_agc_alsa_plugin_hw_params(snd_pcm_extplug_t *ext,
                                             snd_pcm_hw_params_t *params) {
  const int err = pcm_agc_alsa_plugin_check_rate(ext->rate);
  if (err < 0) return err;
  // The slave's ring has the same size: the transfer's offsets into it
  // tell where in the stream a block goes.
  snd_pcm_uframes_t buffer_frames = 0;
  if (snd_pcm_hw_params_get_buffer_size(params, &buffer_frames) < 0) {
    buffer_frames = 0;
  }
  // Whether the application's side of a block is one interleaved buffer,
  // which decides what the staging area needs.
  snd_pcm_access_t access = SND_PCM_ACCESS_MMAP_COMPLEX;
  if (snd_pcm_hw_params_get_access(params, &access) < 0) {
    access = SND_PCM_ACCESS_MMAP_COMPLEX;
  }
  private_data_storage *storage =
      storage_of(static_cast<private_data *>(ext->private_data));
  storage->buffer_frames = buffer_frames;
  storage->access = access;
  return 0;
}
