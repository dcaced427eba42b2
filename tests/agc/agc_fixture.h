// SPDX-License-Identifier: BSD-3-Clause
// The gain control set up as the plugin sets it up, owned for one test.
#ifndef TESTS_AGC_AGC_FIXTURE_H
#define TESTS_AGC_AGC_FIXTURE_H

#include <cstdint>
#include <memory>

#include "agc/agc.h"
#include "agc/agc_parameters.h"

namespace agc_test {

// Owns the C records that a gain control run needs and releases each through its own agc_free
// function when the test scope ends, even after a failed assertion returns early.
struct PcmSettingsDeleter {
  void operator()(pcm_settings *p) const { agc_free_pcm_settings(p); }
};
struct AgcUserInputDeleter {
  void operator()(agc_user_input *p) const { agc_free_agc_user_input(p); }
};
struct AgcStateDeleter {
  void operator()(agc_state *p) const { agc_free_agc_state(p); }
};

// The members must stay in this order: they are initialised as declared, and building params
// dereferences settings.
struct GainControl {
  std::unique_ptr<pcm_settings, PcmSettingsDeleter> settings;
  std::unique_ptr<agc_user_input, AgcUserInputDeleter> params;
  std::unique_ptr<agc_state, AgcStateDeleter> state;

  // The plugin's parameters.
  GainControl(uint32_t rate, uint16_t bits_per_sample, uint16_t channels)
      : settings(agc_new_pcm_settings(rate, bits_per_sample, channels)),
        params(agc::new_user_input(agc::parameters{}, *settings)),
        state(agc_new_agc_state(rate)) {}

  // Sample has to match the bits_per_sample given at construction. The same state goes into each
  // call, so consecutive calls continue one stream.
  template <typename Sample>
  void run(const Sample *input, Sample *output, uint32_t frames) {
    set_automatic_gain(input, output, frames, params.get(), state.get(),
                       settings.get());
  }
};

}  // namespace agc_test

#endif
