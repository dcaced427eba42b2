// The plugin's processing of one stream, outside ALSA: the high-pass
// filter, then the gain control, one period at a time, with the records the
// plugin builds at stream initialisation.
#ifndef AGC_PROCESS_AGC_CHAIN_H
#define AGC_PROCESS_AGC_CHAIN_H

#include <cstdint>
#include <functional>
#include <memory>

#include "agc/agc.h"
#include "agc/agc_unexported.h"
#include "filter/filter.h"

namespace agc_process {

// The AGC parameters in user units; the defaults are the plugin's fixed
// values, so a chain built with them processes exactly as the plugin does.
struct AgcParameters {
  int32_t target_level_db = -12;
  int32_t threshold_db = -80;
  int32_t dynamic_range_db = 0;
  float above_target_time = 0.4f;
  float below_target_time = 0.04f;
  float below_threshold_time = 3.0f;
  uint32_t max_gain_db = 60;
  int32_t clip_level_db = -1;
};

// Called after each analysis window with the window's first frame (counted
// from the start of the stream), its report and its output peak.
using WindowObserver = std::function<void(
    uint64_t first_frame, const agc_window_report &report,
    uint32_t output_peak)>;

class AgcChain {
 public:
  AgcChain(uint32_t rate, uint16_t bits_per_sample, uint16_t channels,
           const AgcParameters &parameters);

  // Processes one period as the plugin's transfer does with the switch on:
  // filters `input` in place, then writes the gain-controlled samples to
  // `output`.  With an observer the period's windows are processed one by
  // one, which gives the same output and state.
  void process_period(void *input, void *output, uint32_t frames,
                      const WindowObserver &observer);

  uint32_t max_amplitude() const { return pcm_settings_->max_amplitude; }

 private:
  void process_windows(const void *input, void *output, uint32_t frames,
                       const WindowObserver &observer);

  struct Deleters {
    void operator()(pcm_settings *p) const { agc_free_pcm_settings(p); }
    void operator()(agc_user_input *p) const { agc_free_agc_user_input(p); }
    void operator()(agc_state *p) const { agc_free_agc_state(p); }
    void operator()(filter_state *p) const { filter_free_filter_state(p); }
  };
  std::unique_ptr<pcm_settings, Deleters> pcm_settings_;
  std::unique_ptr<agc_user_input, Deleters> agc_user_input_;
  std::unique_ptr<agc_state, Deleters> agc_state_;
  std::unique_ptr<filter_state, Deleters> filter_state_;
  uint64_t frames_done_ = 0;
};

}  // namespace agc_process

#endif
