// SPDX-License-Identifier: BSD-3-Clause
// Exhausted memory for the plugin's own records ends the process with an
// assertion that names the record, wherever in the open, the load of the
// switch or init it happens.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "allocation_seam.h"
#include "alsa_seam.h"
#include "common/plugin_name.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "plugin_control/plugin_control_unexported.h"

namespace {

// The entry point as alsa-lib calls it for this block, with allocation
// `failing_call` of the plugin's own code failing.
void open_failing(int failing_call) {
  snd_config_t *root = config_from_text(
      "pcm.agc { type agc_alsa_plugin slave.pcm { type null } "
      "control { name \"tovi agc enabled\" } }");
  snd_pcm_t *pcm = nullptr;
  allocation::start(failing_call);
  _snd_pcm_agc_alsa_plugin_open(&pcm, "agc", root, config_node(root, "pcm.agc"),
                                SND_PCM_STREAM_PLAYBACK, 0);
  allocation::stop();
}

struct failing_allocation {
  int call;
  const char *assertion;
};

TEST(PluginMemoryDeathTest, EveryRecordOfTheOpenIsNamed) {
  // In the order the open allocates: the configuration list, its growth by
  // the control block, the handle record, private_data, the switch list,
  // then (after the PCM exists) the switch's record.
  const failing_allocation cases[] = {
      {1, "new_snd_config_list != NULL"},
      {2, "configs != NULL"},
      {3, "external_plugin_handler != NULL"},
      {4, "private_data != NULL"},
      {5, "new_user_control_list != NULL"},
      {6, "user_control != NULL"},
  };
  for (const failing_allocation &c : cases) {
    SCOPED_TRACE(c.assertion);
    EXPECT_DEATH(open_failing(c.call),
                 std::string("Assertion `") + c.assertion + "' failed");
  }
}

TEST(PluginMemoryDeathTest, GrowingTheSwitchListIsNamed) {
  user_control **list = plugin_control_new_user_control_list();
  user_control *control = plugin_control_new_user_control();
  EXPECT_DEATH(
      {
        allocation::start(1);
        plugin_control_add_user_control(&list, control);
      },
      "Assertion `user_controls != NULL' failed");
  plugin_control_free_user_control(control);
  plugin_control_free_user_control_list(list);
}

// The last allocation of init is the staging area for channel areas that
// are not one interleaved buffer.
TEST(PluginMemoryDeathTest, InitNamesTheStagingArea) {
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(snd_pcm_open(&pcm, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
  snd_pcm_extplug_t ext{};
  ext.name = AGC_PLUGIN_NAME;
  ext.pcm = pcm;
  ext.format = SND_PCM_FORMAT_S16_LE;
  ext.rate = 48000;
  ext.channels = 2;
  auto init_records = [&](int failing_call) {
    ext.private_data = pcm_agc_alsa_plugin_new_private_data();
    allocation::start(failing_call);
    const int result = pcm_agc_alsa_plugin_init(&ext);
    allocation::stop();
    pcm_agc_alsa_plugin_free_private_data(
        static_cast<private_data *>(ext.private_data));
    return result;
  };
  init_records(0);
  const int last = allocation::allocations();
  ASSERT_GT(last, 0);
  EXPECT_DEATH(init_records(last), "Assertion `staging != NULL' failed");
  snd_pcm_close(pcm);
}

}  // namespace
