// SPDX-License-Identifier: BSD-3-Clause
// private_data before init, and the close callback on what alsa-lib may
// hand it.
#include <gtest/gtest.h>

#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"

namespace {

TEST(PrivateData, StartsWithAnEmptySwitchListOnly) {
  private_data *data = pcm_agc_alsa_plugin_new_private_data();
  ASSERT_NE(data->user_controls, nullptr);
  EXPECT_EQ(data->user_controls[0], nullptr);
  EXPECT_EQ(data->agc_user_input, nullptr);
  EXPECT_EQ(data->pcm_settings, nullptr);
  EXPECT_EQ(data->agc_state, nullptr);
  EXPECT_EQ(data->filter_state, nullptr);
  EXPECT_EQ(data->sw_params, nullptr);
  // Never initialised: only the list and the record are released.
  pcm_agc_alsa_plugin_free_private_data(data);
}

TEST(PluginClose, NullHandleRecordReturnsZero) {
  EXPECT_EQ(pcm_agc_alsa_plugin_close(nullptr), 0);
}

}  // namespace
