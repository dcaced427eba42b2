// SPDX-License-Identifier: BSD-3-Clause
// The plugin opened over a real card's control device (snd-dummy, "Dummy",
// in the test machine), with a failure injected into each alsa-lib call
// that creates the switch: the open fails with that call's error and its
// message, the PCM and the control device it opened are closed again, and
// the card keeps what the failing step had already done to it.
#include <errno.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "card_control.h"
#include "plugin_test_support.h"
#include "support/case_name.h"

namespace {

using plugin_test::open_descriptors;

const char kSwitch[] = "tovi agc enabled";

struct injected_failure {
  const char *function;
  int error;
  const char *message;  // the error text follows
  bool element_left;    // whether the card has the switch afterwards
  friend void PrintTo(const injected_failure &failure, std::ostream *out) {
    *out << failure.function;
  }
};

// Every case starts and ends with no switch on the card.
class PluginSwitchCreation : public testing::Test {
 protected:
  void SetUp() override {
    card_control("Dummy").remove_all(kSwitch);
    seam::reset();
  }
  void TearDown() override {
    card_control("Dummy").remove_all(kSwitch);
    seam::reset();
  }
  static int open_over_dummy(snd_pcm_t **pcm) {
    return plugin_test::open_pcm(
        pcm,
        "pcm.agc { type agc_alsa_plugin slave.pcm { type hw card Dummy } "
        "control { name \"tovi agc enabled\" card \"Dummy\" } }",
        SND_PCM_STREAM_PLAYBACK);
  }
};

class PluginSwitchCreationFailure
    : public PluginSwitchCreation,
      public testing::WithParamInterface<injected_failure> {};

TEST_P(PluginSwitchCreationFailure, ClosesWhatTheOpenOpened) {
  const injected_failure &failure = GetParam();
  const int descriptors = open_descriptors();
  snd_pcm_t *pcm = nullptr;
  seam::fail_next(failure.function, failure.error);
  EXPECT_EQ(open_over_dummy(&pcm), failure.error);
  EXPECT_EQ(pcm, nullptr);
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<seam::log_line>{
                {LOG_ERR, failure.message +
                              std::string(snd_strerror(failure.error))}}));
  EXPECT_EQ(card_control("Dummy").find(kSwitch).has_value(),
            failure.element_left);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PluginSwitchCreationFailure,
    testing::Values(
        injected_failure{"snd_ctl_elem_info", -EACCES,
                         "Unable get element info for control ", false},
        injected_failure{"snd_ctl_add_boolean_elem_set", -ENOMEM,
                         "Unable to add boolean element to alsa plugin Tovi "
                         "AGC alsa plugin: ",
                         false},
        injected_failure{"snd_ctl_elem_write", -EIO,
                         "Unable to write to control element for alsa plugin "
                         "Tovi AGC alsa plugin: ",
                         true},
        injected_failure{"snd_ctl_elem_unlock", -EPERM,
                         "Unable to unlock element for plugin Tovi AGC alsa "
                         "plugin: ",
                         true}),
    agc_test::printed_case_name());

// Without an injected failure the same open succeeds and leaves the switch
// on the card, off and unlocked.
TEST_F(PluginSwitchCreation, WithoutAFailureTheSwitchIsCreated) {
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(open_over_dummy(&pcm), 0);
  snd_pcm_close(pcm);
  const auto facts = card_control("Dummy").find(kSwitch);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->values, (std::vector<bool>{false, false}));
  EXPECT_FALSE(facts->locked);
  EXPECT_TRUE(seam::syslog_lines().empty());
}

}  // namespace
