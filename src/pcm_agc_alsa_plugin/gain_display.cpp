// SPDX-License-Identifier: BSD-3-Clause
// The gain as the gain element shows it, from the audio path: no more than
// one element write per 100 ms of the stream, and none while the value
// shown stays the same.
#include <math.h>

#include "chain/processing_chain.h"
#include "levelling/speech_levelling.h"
#include "private_data_storage.h"

namespace {

// Tenths of a dB, rounded; a gain of 0 gives the element's minimum.
long tenths_of_db(float gain) {
  if (!(gain > 0.0f)) return PLUGIN_CONTROL_GAIN_TENTHS_MIN;
  return lroundf(200.0f * log10f(gain));
}

float gain_in_force(const private_data *data) {
  const private_data_storage *storage = storage_of(data);
  if (storage->levelling != NULL) return storage->levelling->state.gain;
  return data->agc_state->gain;
}

}  // namespace

void pcm_agc_alsa_plugin_show_gain(private_data *data,
                                   snd_pcm_uframes_t frames, bool enabled) {
  private_data_storage *storage = storage_of(data);
  if (frames < storage->frames_to_gain_update) {
    storage->frames_to_gain_update -= static_cast<uint32_t>(frames);
    return;
  }
  storage->frames_to_gain_update = data->pcm_settings->rate / 10;
  // A failed write is logged once by the element and costs the stream
  // nothing: the display is not the audio.
  plugin_control_show_gain(storage->gain_display,
                           enabled ? tenths_of_db(gain_in_force(data)) : 0);
}
