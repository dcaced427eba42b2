// The gain control set up as the plugin sets it up, owned for one test.
#ifndef TESTS_AGC_AGC_FIXTURE_H
#define TESTS_AGC_AGC_FIXTURE_H

#include <cstdint>
#include <memory>

#include "agc/agc.h"

namespace agc_test {

struct PcmSettingsDeleter {
  void operator()(pcm_settings *p) const { agc_free_pcm_settings(p); }
};
struct AgcUserInputDeleter {
  void operator()(agc_user_input *p) const { agc_free_agc_user_input(p); }
};
struct AgcStateDeleter {
  void operator()(agc_state *p) const { agc_free_agc_state(p); }
};

struct GainControl {
  std::unique_ptr<pcm_settings, PcmSettingsDeleter> settings;
  std::unique_ptr<agc_user_input, AgcUserInputDeleter> params;
  std::unique_ptr<agc_state, AgcStateDeleter> state;

  // -12 dB target, -80 dB threshold, 0.4 / 0.04 / 3.0 s, 60 dB, -1 dB clip.
  GainControl(uint32_t rate, uint16_t bits_per_sample, uint16_t channels)
      : settings(agc_new_pcm_settings(rate, bits_per_sample, channels)),
        params(agc_new_agc_user_input(-12, -80, 0, 0.4f, 0.04f, 3.0f,
                                      settings->max_amplitude, rate, 60, -1)),
        state(agc_new_agc_state(rate)) {}

  template <typename Sample>
  void run(const Sample *input, Sample *output, uint32_t frames) {
    set_automatic_gain(input, output, frames, params.get(), state.get(),
                       settings.get());
  }
};

}  // namespace agc_test

#endif
