// The init callback, run by alsa-lib at every prepare and reset: checks the
// negotiated stream, builds the processing records for it and turns on
// monotonic time stamps of the plugin's PCM.
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <syslog.h>

#include <algorithm>
#include <array>

#include "common/fatal_assert.h"
#include "plugin_refusal.h"
#include "private_data_storage.h"
#include "stream_formats.h"

namespace {

// The fixed AGC parameters; the configuration offers no key for them.
constexpr int32_t kTargetLevelDb = -12;
constexpr int32_t kThresholdDb = -80;
constexpr int32_t kDynamicRangeDb = 0;  // no level-dependent target
constexpr float kAboveTargetSeconds = 0.4f;
constexpr float kBelowTargetSeconds = 0.04f;
constexpr float kBelowThresholdSeconds = 3.0f;
constexpr uint32_t kMaxGainDb = 60;
constexpr int32_t kClipLevelDb = -1;

// Whether the records were built for the stream as it is negotiated now.
bool records_fit_stream(const private_data *data,
                        const snd_pcm_extplug_t *ext) {
  const pcm_settings *settings = data->pcm_settings;
  const uint16_t bits = ext->format == SND_PCM_FORMAT_S16_LE   ? 16
                        : ext->format == SND_PCM_FORMAT_S32_LE ? 32
                                                               : 0;
  return settings->rate == ext->rate &&
         settings->channels == static_cast<uint16_t>(ext->channels) &&
         settings->bits_per_sample == bits;
}

void build_records(private_data *data, const snd_pcm_extplug_t *ext,
                   int16_t width) {
  const uint16_t channels = static_cast<uint16_t>(ext->channels);
  data->pcm_settings = agc_new_pcm_settings(
      ext->rate, static_cast<uint16_t>(width), channels);
  data->agc_user_input = agc_new_agc_user_input(
      kTargetLevelDb, kThresholdDb, kDynamicRangeDb, kAboveTargetSeconds,
      kBelowTargetSeconds, kBelowThresholdSeconds,
      data->pcm_settings->max_amplitude, data->pcm_settings->rate, kMaxGainDb,
      kClipLevelDb);
  data->agc_state = agc_new_agc_state(data->pcm_settings->rate);
  data->filter_state = filter_new_filter_state(channels, ext->rate);

  private_data_storage *storage = storage_of(data);
  storage->rewinds = rewind_history_new(
      data->agc_state->window_length,
      static_cast<size_t>(channels) * (width == 32 ? 4u : 2u), channels,
      data->agc_state->num_windows);

  // One window of input, where the transfer filters a copy of the source,
  // and one of output, for destination areas that are not one interleaved
  // buffer and for the window a rewind cuts, processed again; then, on a double's boundary, the mean squares the filter
  // measures.
  const size_t window_bytes = static_cast<size_t>(data->agc_state->window_length) *
                              channels * (width == 32 ? 4u : 2u);
  const size_t mean_squares_offset =
      (2 * window_bytes + sizeof(double) - 1) / sizeof(double) * sizeof(double);
  void *staging = calloc(1, std::max<size_t>(mean_squares_offset +
                                                 channels * sizeof(double),
                                             1));
  FATAL_ASSERT(staging != NULL);
  storage->staging = staging;
  storage->staging_frames = data->agc_state->window_length;
  storage->mean_squares =
      static_cast<double *>(staging) + mean_squares_offset / sizeof(double);
}

// Every prepare and reset starts the stream's positions afresh.
void restart_rewind_history(private_data *data) {
  private_data_storage *storage = storage_of(data);
  rewind_history_set_buffer_frames(storage->rewinds, storage->buffer_frames);
  rewind_history_restart(storage->rewinds);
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
      restart_rewind_history(data);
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
    PLUGIN_REFUSAL("Unsupported format %s. Supported formats are %s and %s",
                   snd_pcm_format_name(ext->format),
                   snd_pcm_format_name(SND_PCM_FORMAT_S32_LE),
                   snd_pcm_format_name(SND_PCM_FORMAT_S16_LE));
    return -EINVAL;
  }
  const int rate_refused = pcm_agc_alsa_plugin_check_rate(ext->rate);
  if (rate_refused < 0) return rate_refused;
  const int16_t width =
      static_cast<int16_t>(snd_pcm_format_width(ext->format));
  if (width < 0) {
    PLUGIN_REFUSAL("Unable to parse bit rate: %s", snd_strerror(width));
    return -1;
  }

  build_records(data, ext, width);
  restart_rewind_history(data);
  return enable_monotonic_time_stamps(data, ext->pcm);
}
