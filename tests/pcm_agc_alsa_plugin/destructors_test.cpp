// SPDX-License-Identifier: BSD-3-Clause
// Every record's destructor accepts a null pointer, as free does: a
// failing open or init releases whatever it got so far without checking.
// Here, in the one test program that links every module.
#include <gtest/gtest.h>

#include "agc/agc.h"
#include "filter/filter.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "plugin_control/plugin_control.h"
#include "plugin_control/plugin_control_unexported.h"

namespace {

struct destructor {
  const char *name;
  void (*free_null)();
};

TEST(Destructors, AcceptNull) {
  const destructor destructors[] = {
      {"agc_free_pcm_settings", [] { agc_free_pcm_settings(nullptr); }},
      {"agc_free_agc_user_input", [] { agc_free_agc_user_input(nullptr); }},
      {"agc_free_agc_state", [] { agc_free_agc_state(nullptr); }},
      {"filter_free_filter_state", [] { filter_free_filter_state(nullptr); }},
      {"plugin_control_free_config_list",
       [] { plugin_control_free_config_list(nullptr); }},
      {"plugin_control_free_user_control_list",
       [] { plugin_control_free_user_control_list(nullptr); }},
      {"plugin_control_free_user_control",
       [] { plugin_control_free_user_control(nullptr); }},
      {"pcm_agc_alsa_plugin_free_private_data",
       [] { pcm_agc_alsa_plugin_free_private_data(nullptr); }},
  };
  for (const destructor &d : destructors) {
    SCOPED_TRACE(d.name);
    d.free_null();
  }
}

}  // namespace
