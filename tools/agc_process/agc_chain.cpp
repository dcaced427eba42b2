#include "agc_chain.h"

#include <algorithm>

namespace agc_process {

namespace {

template <typename Sample>
uint32_t peak_magnitude(const Sample *samples, size_t count) {
  uint32_t peak = 0;
  for (size_t i = 0; i < count; ++i) {
    const int64_t value = samples[i];
    peak = std::max(peak, static_cast<uint32_t>(value < 0 ? -value : value));
  }
  return peak;
}

}  // namespace

// The same constructors, with the same arguments in the same order, as the
// plugin's stream initialisation.
AgcChain::AgcChain(uint32_t rate, uint16_t bits_per_sample, uint16_t channels,
                   const AgcParameters &parameters)
    : pcm_settings_(agc_new_pcm_settings(rate, bits_per_sample, channels)),
      agc_user_input_(agc_new_agc_user_input(
          parameters.target_level_db, parameters.threshold_db,
          parameters.dynamic_range_db, parameters.above_target_time,
          parameters.below_target_time, parameters.below_threshold_time,
          pcm_settings_->max_amplitude, pcm_settings_->rate,
          parameters.max_gain_db, parameters.clip_level_db)),
      agc_state_(agc_new_agc_state(pcm_settings_->rate)),
      filter_state_(filter_new_filter_state(channels, rate)) {}

void AgcChain::process_period(void *input, void *output, uint32_t frames,
                              const WindowObserver &observer) {
  filter_add_IIR_filter(input, filter_state_.get(), frames,
                        pcm_settings_->channels,
                        pcm_settings_->bits_per_sample);
  if (observer) {
    process_windows(input, output, frames, observer);
  } else {
    set_automatic_gain(input, output, frames, agc_user_input_.get(),
                       agc_state_.get(), pcm_settings_.get());
  }
  frames_done_ += frames;
}

// Cuts the period into windows as set_automatic_gain does: they restart at
// every period and the last one may be short.
void AgcChain::process_windows(const void *input, void *output,
                               uint32_t frames,
                               const WindowObserver &observer) {
  const uint32_t window = agc_state_->window_length;
  const uint16_t channels = pcm_settings_->channels;
  for (uint32_t first = 0; first < frames;) {
    const uint32_t end = window < frames - first ? first + window : frames;
    const agc_window_report report =
        agc_process_window(input, output, first, end, agc_user_input_.get(),
                           agc_state_.get(), pcm_settings_.get());
    const size_t offset = static_cast<size_t>(first) * channels;
    const size_t count = static_cast<size_t>(end - first) * channels;
    const uint32_t output_peak =
        pcm_settings_->bits_per_sample == 16
            ? peak_magnitude(static_cast<const int16_t *>(output) + offset,
                             count)
            : peak_magnitude(static_cast<const int32_t *>(output) + offset,
                             count);
    observer(frames_done_ + first, report, output_peak);
    first = end;
  }
}

}  // namespace agc_process
