// SPDX-License-Identifier: BSD-3-Clause
// A client that defines functions of the same names as those the plugin
// exports, and exports them itself (it is linked with -rdynamic): the
// plugin's own calls must still reach the plugin's definitions.  Each of
// these definitions notes that it was called and then does the plugin's
// work, so a stream runs either way and only the notes tell.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <alsa/asoundlib.h>

#include "agc/agc.h"
#include "filter/filter.h"
#include "plugin_control/plugin_control.h"

namespace {

// The list is a static inside a function, so it exists from the first call on, whatever the order
// in which static objects are set up. It is never cleared: the second check in the test sees the
// notes of the whole run.
std::vector<std::string> &calls() {
  static std::vector<std::string> names;
  return names;
}

// The plugin's own definition of `name`.
template <typename Function>
Function plugin_definition(const char *name) {
  // RTLD_NOLOAD yields a handle only if the plugin is already in the process. The lookup runs once
  // and its result is kept, a null one included; in that case the next line loads the plugin on
  // every call.
  static void *plugin = dlopen(AGC_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  void *plugin_handle = plugin != nullptr ? plugin : dlopen(AGC_PLUGIN_PATH, RTLD_NOW);
  // The search has to start from the plugin's handle. A search in the global scope would find this
  // client's function of the same name, which would then call itself without end.
  return reinterpret_cast<Function>(dlsym(plugin_handle, name));
}

}  // namespace

// The parameters and arguments come in their own parentheses, so their commas do not split the
// macro's arguments. The parameter list serves twice, for the definition and for the pointer type:
// agc_new_agc_state notes its name, then calls the plugin's function through a pointer to a
// function taking (uint32_t rate). Returning a void expression is valid C++, so the void functions
// need no macro of their own.
#define SAME_NAME(result, name, parameters, arguments)                  \
  extern "C" result name parameters {                                   \
    calls().push_back(#name);                                           \
    return plugin_definition<result(*) parameters>(#name) arguments;   \
  }

// dlsym checks no types, so each signature here has to match the plugin's function exactly.
SAME_NAME(snd_config_t **, plugin_control_new_config_list, (void), ())
SAME_NAME(snd_config_t **, plugin_control_add_config,
          (snd_config_t * *configs, snd_config_t *config), (configs, config))
SAME_NAME(void, plugin_control_free_config_list, (snd_config_t * *configs),
          (configs))
SAME_NAME(user_control **, plugin_control_new_user_control_list, (void), ())
SAME_NAME(int, plugin_control_load_user_controls,
          (snd_config_t * *configs, snd_pcm_t *pcm, user_control ***list),
          (configs, pcm, list))
SAME_NAME(void, plugin_control_free_user_control_list, (user_control * *list),
          (list))
SAME_NAME(int, plugin_control_read_user_control_values,
          (bool *enabled, user_control **list), (enabled, list))
SAME_NAME(pcm_settings *, agc_new_pcm_settings,
          (uint32_t rate, uint16_t bits, uint16_t channels),
          (rate, bits, channels))
SAME_NAME(void, agc_free_pcm_settings, (pcm_settings * settings), (settings))
SAME_NAME(agc_user_input *, agc_new_agc_user_input,
          (int32_t target, int32_t threshold, int32_t range, float above,
           float below, float silence, uint32_t amplitude, uint32_t rate,
           uint32_t gain, int32_t clip),
          (target, threshold, range, above, below, silence, amplitude, rate,
           gain, clip))
SAME_NAME(void, agc_free_agc_user_input, (agc_user_input * input), (input))
SAME_NAME(agc_state *, agc_new_agc_state, (uint32_t rate), (rate))
SAME_NAME(void, agc_free_agc_state, (agc_state * state), (state))
SAME_NAME(filter_state *, filter_new_filter_state,
          (uint16_t channels, uint32_t rate), (channels, rate))
SAME_NAME(void, filter_free_filter_state, (filter_state * state), (state))
SAME_NAME(void, filter_add_IIR_filter,
          (void *samples, filter_state *state, uint32_t frames,
           uint16_t channels, uint16_t bits),
          (samples, state, frames, channels, bits))
SAME_NAME(void, set_automatic_gain,
          (const void *input, void *output, uint32_t frames,
           const agc_user_input *user_input, agc_state *state,
           const pcm_settings *settings),
          (input, output, frames, user_input, state, settings))

namespace {

// The caller owns the returned tree and has to delete it. A failed load marks the test as failed
// but still returns the tree.
snd_config_t *configuration(const std::string &text) {
  snd_config_t *top = nullptr;
  snd_input_t *input = nullptr;
  snd_config_top(&top);
  snd_input_buffer_open(&input, text.data(), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(snd_config_load(top, input), 0);
  snd_input_close(input);
  return top;
}

TEST(PluginInterposition, OwnCallsReachThePluginsDefinitions) {
  // The pcm_type entry tells alsa-lib which shared object implements the type, so the open loads
  // the same path that plugin_definition looks up.
  snd_config_t *config = configuration(
      "pcm_type.agc_alsa_plugin.lib \"" AGC_PLUGIN_PATH "\"\n"
      "pcm.agc { type agc_alsa_plugin slave.pcm { type null } }");
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(snd_pcm_open_lconf(&pcm, "agc", SND_PCM_STREAM_PLAYBACK, 0, config),
            0);
  snd_config_delete(config);
  ASSERT_EQ(snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE,
                               SND_PCM_ACCESS_RW_INTERLEAVED, 2, 48000, 0,
                               100000),
            0);
  // 960 frames of two channels, 20 ms at 48000 Hz; the four writes make 80 ms.
  std::vector<int16_t> period(2 * 960, 1000);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(snd_pcm_writei(pcm, period.data(), 960), 960);
  }
  // Closing comes before the check, so calls made while the plugin frees its records are covered
  // too.
  snd_pcm_close(pcm);
  EXPECT_EQ(calls(), std::vector<std::string>{});

  // What a call through the dynamic linker binds to is this client's
  // definition, which notes the call.
  plugin_control_free_config_list(plugin_control_new_config_list());
  // The inner call is evaluated first, hence the order of the names.
  EXPECT_EQ(calls(), (std::vector<std::string>{"plugin_control_new_config_list",
                                               "plugin_control_free_config_list"}));
}

}  // namespace
