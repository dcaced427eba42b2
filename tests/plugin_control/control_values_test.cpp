// SPDX-License-Identifier: BSD-3-Clause
#include <errno.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "plugin_control/plugin_control_unexported.h"

namespace {

// A list of records as the load leaves them, for elements on a card this
// machine does not have: their reads go through the seam.
class ReadUserControlValues : public testing::Test {
 protected:
  void SetUp() override { seam::reset(); }
  void TearDown() override {
    // Frees the records along with the list, so tests must not free what add returned.
    plugin_control_free_user_control_list(list_);
    seam::reset();
  }

  // Builds a record with its identifier, info and value all naming the same element, then gives it
  // to the list. The list goes in by address so that appending can replace the array.
  user_control *add(const char *name, bool member_1 = false) {
    user_control *control = plugin_control_new_user_control();
    snd_ctl_elem_id_malloc(&control->id);
    snd_ctl_elem_info_malloc(&control->info);
    snd_ctl_elem_value_malloc(&control->value);
    snd_ctl_elem_id_set_interface(control->id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(control->id, name);
    snd_ctl_elem_info_set_id(control->info, control->id);
    snd_ctl_elem_value_set_id(control->value, control->id);
    snd_ctl_elem_value_set_boolean(control->value, 1, member_1);
    plugin_control_add_user_control(&list_, control);
    return control;
  }

  user_control **list_ = plugin_control_new_user_control_list();
};

TEST_F(ReadUserControlValues, NoSwitchLeavesTheValueAlone) {
  bool enabled = true;
  EXPECT_EQ(plugin_control_read_user_control_values(&enabled, list_), 0);
  EXPECT_TRUE(enabled);

  add("Master Playback Switch");
  // The second half starts from false, so a reader that stored a constant would fail one of the
  // two checks.
  enabled = false;
  EXPECT_EQ(plugin_control_read_user_control_values(&enabled, list_), 0);
  EXPECT_FALSE(enabled);
  // An element with another name is skipped before any read, not read and then ignored.
  EXPECT_EQ(seam::calls("snd_ctl_elem_read"), 0);
}

TEST_F(ReadUserControlValues, MemberZeroDecides) {
  // Member 1 is set to true while the first scripted read is false, so a result of false shows
  // that member 1 has no say.
  add("tovi agc enabled", /*member_1=*/true);
  bool enabled = true;
  seam::set_switch_reads({false});
  EXPECT_EQ(plugin_control_read_user_control_values(&enabled, list_), 0);
  EXPECT_FALSE(enabled);
  seam::set_switch_reads({true});
  EXPECT_EQ(plugin_control_read_user_control_values(&enabled, list_), 0);
  EXPECT_TRUE(enabled);
}

TEST_F(ReadUserControlValues, LastSwitchInTheListDecides) {
  add("tovi agc enabled");
  add("Tovi AGC Enabled");  // not the switch: names compare exactly
  add("tovi agc enabled");
  bool enabled = false;
  // With false then true the result is true, and with the order swapped it is false. Neither "any
  // switch on" nor "all switches on" would pass both halves.
  seam::set_switch_reads({false, true});
  EXPECT_EQ(plugin_control_read_user_control_values(&enabled, list_), 0);
  EXPECT_TRUE(enabled);
  seam::set_switch_reads({true, false});
  EXPECT_EQ(plugin_control_read_user_control_values(&enabled, list_), 0);
  EXPECT_FALSE(enabled);
  // Two switches read in each of two calls make 4; reading the differently spelled element as well
  // would make 6.
  EXPECT_EQ(seam::calls("snd_ctl_elem_read"), 4);
}

TEST_F(ReadUserControlValues, FailedReadStopsAndIsReported) {
  add("tovi agc enabled");
  add("tovi agc enabled");
  bool enabled = true;
  seam::set_switch_reads({false});
  seam::fail_next("snd_ctl_elem_read", -EIO);
  EXPECT_EQ(plugin_control_read_user_control_values(&enabled, list_), -EIO);
  // The output keeps its earlier value on failure, although the scripted read would have given
  // false.
  EXPECT_TRUE(enabled);
  // One read means the second switch was not tried after the first failed.
  EXPECT_EQ(seam::calls("snd_ctl_elem_read"), 1);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<seam::log_line>{
                {LOG_ERR, "Unable to read control handle tovi agc enabled: " +
                              std::string(snd_strerror(-EIO))}}));
  // Every call reads afresh.
  EXPECT_EQ(plugin_control_read_user_control_values(&enabled, list_), 0);
  EXPECT_FALSE(enabled);
}

}  // namespace
