// SPDX-License-Identifier: BSD-3-Clause
// The init callback, run by alsa-lib at every prepare and reset: checks the
// negotiated stream, builds the processing records for it and turns on
// monotonic time stamps of the plugin's PCM.
#include <errno.h>
#include <stdint.h>
#include <syslog.h>

#include "plugin_refusal.h"
#include "private_data_storage.h"
#include "stream_formats.h"

namespace {

// The records and the filter count a frame's channels in 16 bits.
constexpr unsigned int kMostChannels = UINT16_MAX;

// Whether the records were built for the stream as it is negotiated now.
bool records_fit_stream(const private_data *data,
                        const snd_pcm_extplug_t *ext) {
  const pcm_settings *settings = data->pcm_settings;
  return is_supported_format(ext->format) && settings->rate == ext->rate &&
         settings->channels == ext->channels &&
         settings->bits_per_sample == chain_bits_of(ext->format) &&
         storage_of(data)->format == ext->format;
}

// The gain control runs with the parameters of the PCM block (the plugin's
// values for the keys it does not set).  The staging area comes last; the
// rewind history follows at the restart.
void build_records(private_data *data, const snd_pcm_extplug_t *ext) {
  const uint16_t channels = static_cast<uint16_t>(ext->channels);
  const agc::chain::stream_records records = agc::chain::new_stream_records(
      ext->rate, chain_bits_of(ext->format), channels,
      storage_of(data)->parameters);
  data->pcm_settings = records.pcm_settings;
  data->agc_user_input = records.agc_user_input;
  data->agc_state = records.agc_state;
  data->filter_state = records.filter_state;

  private_data_storage *storage = storage_of(data);
  storage->levelling = records.levelling;
  storage->max_gain = records.max_gain;
  storage->format = ext->format;
  storage->staging = agc::chain::new_staging_area(records);
}

// Every prepare and reset starts the stream's positions afresh, with a
// history sized for the ring buffer as hw_params left it.  Without a known
// buffer size no rewind can be told from a forward, so none is undone and
// nothing is kept; nor for a stream so wide that one window of history
// would take more than agc::chain::kRewindHistoryMostBytes.
void restart_rewind_history(private_data *data,
                            const snd_pcm_extplug_t *ext) {
  private_data_storage *storage = storage_of(data);
  const uint64_t buffer =
      storage->parameters.rewind_windows > 0 ? storage->buffer_frames : 0;
  if (agc::chain::rewind_history_buffer_frames(storage->rewinds) != buffer) {
    agc::chain::free_rewind_history(storage->rewinds);
    storage->rewinds = NULL;
    if (buffer > 0) {
      storage->rewinds = agc::chain::new_rewind_history(
          records_of(data), storage->parameters.rewind_windows, buffer,
          ext->stream == SND_PCM_STREAM_CAPTURE);
    }
  }
  agc::chain::restart_rewind_history(storage->rewinds);
}

int enable_monotonic_time_stamps(private_data *data, snd_pcm_t *pcm) {
  int err = snd_pcm_sw_params_malloc(&data->sw_params);
  if (err < 0) {
    PLUGIN_REFUSAL("Unable to allocate pcm software parameters: %s",
                   snd_strerror(err));
    return err;
  }
  err = snd_pcm_sw_params_current(pcm, data->sw_params);
  if (err < 0) {
    PLUGIN_REFUSAL("Unable to get current software parameters: %s",
                   snd_strerror(err));
    return err;
  }
  err = snd_pcm_sw_params_set_tstamp_mode(pcm, data->sw_params,
                                          SND_PCM_TSTAMP_ENABLE);
  if (err < 0) {
    PLUGIN_REFUSAL("Unable to set time tstamp mode of pcm: %s",
                   snd_strerror(err));
    return err;
  }
  err = snd_pcm_sw_params_set_tstamp_type(pcm, data->sw_params,
                                          SND_PCM_TSTAMP_TYPE_MONOTONIC);
  if (err < 0) {
    PLUGIN_REFUSAL("Unable to set time tstamp type of pcm: %s",
                   snd_strerror(err));
    return err;
  }
  err = snd_pcm_sw_params(pcm, data->sw_params);
  if (err < 0) {
    PLUGIN_REFUSAL("Unable to set software parameters: %s",
                   snd_strerror(err));
    return err;
  }
  return 0;
}

}  // namespace

extern "C" int pcm_agc_alsa_plugin_init(snd_pcm_extplug_t *ext) {
  private_data *data = static_cast<private_data *>(ext->private_data);
  if (data->agc_state != NULL) {
    if (records_fit_stream(data, ext)) {
      syslog(LOG_DEBUG, "Already initialized alsa plugin %s", ext->name);
      restart_rewind_history(data, ext);
      return 0;
    }
    // New hardware parameters: the stream starts afresh, as a new one
    // would, so no sample is ever processed with a stale width or layout.
    pcm_agc_alsa_plugin_release_stream_records(data);
  }

  syslog(LOG_DEBUG,
         "Initialize alsa plugin %s, stream = %s, format = %s, rate = %u, "
         "channels = %u",
         ext->name, snd_pcm_stream_name(ext->stream),
         snd_pcm_format_name(ext->format), ext->rate, ext->channels);
  if (!is_supported_format(ext->format)) {
    PLUGIN_REFUSAL(
        "Unsupported format %s. Supported formats are %s, %s, %s and %s",
        snd_pcm_format_name(ext->format),
        snd_pcm_format_name(SND_PCM_FORMAT_S32_LE),
        snd_pcm_format_name(SND_PCM_FORMAT_S24_LE),
        snd_pcm_format_name(SND_PCM_FORMAT_S24_3LE),
        snd_pcm_format_name(SND_PCM_FORMAT_S16_LE));
    return -EINVAL;
  }
  const int rate_refused = pcm_agc_alsa_plugin_check_rate(ext->rate);
  if (rate_refused < 0) return rate_refused;
  if (ext->channels < 1 || ext->channels > kMostChannels) {
    PLUGIN_REFUSAL("Unsupported channel count %u. Supported channel counts "
                   "are 1 to %u",
                   ext->channels, kMostChannels);
    return -EINVAL;
  }
  const int16_t width =
      static_cast<int16_t>(snd_pcm_format_width(ext->format));
  if (width < 0) {
    PLUGIN_REFUSAL("Unable to parse bit rate: %s", snd_strerror(width));
    return -1;
  }

  build_records(data, ext);
  restart_rewind_history(data, ext);
  return enable_monotonic_time_stamps(data, ext->pcm);
}
