// SPDX-License-Identifier: BSD-3-Clause
#include <errno.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "plugin_control/plugin_control_unexported.h"
#include "support/case_name.h"

namespace {

// Runs plugin_control_load_user_controls against a null PCM and checks its result, the record
// list, the syslog lines and which alsa-lib calls were made. load turns configuration text into a
// config list, passes it on with the fixture's PCM and list, and frees the configuration again,
// while the records stay with the fixture until TearDown. Failures come from the configuration
// itself, from a card number without a device, or from errors injected through the seam before the
// load. The last tests use the record list on its own, without a PCM.
const std::string kParseFailed =
    "Unable to parse mixer control for alsa plugin Tovi AGC alsa plugin: ";

// A real PCM on no sound card, and the control blocks of one configuration.
class LoadUserControls : public testing::Test {
 protected:
  void SetUp() override {
    snd_config_t *pcm_config = config_from_text("pcm.silent { type null }");
    ASSERT_EQ(snd_pcm_open_lconf(&pcm_, "silent", SND_PCM_STREAM_PLAYBACK, 0,
                                 pcm_config),
              0);
    // The PCM is open by now and the tests use only its handle, so its configuration can go.
    snd_config_delete(pcm_config);
    // Comes last so that calls made while opening the PCM do not count in tests that expect zero
    // calls.
    seam::reset();
  }
  void TearDown() override {
    plugin_control_free_user_control_list(user_controls_);
    snd_pcm_close(pcm_);
    seam::reset();
  }

  // Loads the control blocks given as `control { ... }` entries of text.
  int load(const std::string &text) {
    snd_config_t *root = config_from_text(text);
    snd_config_t **configs = plugin_control_new_config_list();
    snd_config_iterator_t position, next;
    // Every top-level entry is added whatever its key, and empty text gives an empty list.
    // plugin_control_add_config makes deep copies, which is why the tree can be deleted before the
    // load runs.
    snd_config_for_each(position, next, root) {
      configs =
          plugin_control_add_config(configs, snd_config_iterator_entry(position));
    }
    snd_config_delete(root);
    const int result =
        plugin_control_load_user_controls(configs, pcm_, &user_controls_);
    plugin_control_free_config_list(configs);
    return result;
  }

  snd_pcm_t *pcm_ = nullptr;
  // Created before SetUp runs, so TearDown has a list to free even if opening the PCM fails. The
  // load receives its address and may replace the array.
  user_control **user_controls_ = plugin_control_new_user_control_list();
};

TEST_F(LoadUserControls, NoBlockOpensNothing) {
  EXPECT_EQ(load(""), 0);
  EXPECT_EQ(user_controls_[0], nullptr);
  // Without a control block the load does not even ask the stream for its card, so a PCM without
  // one is no error here.
  EXPECT_EQ(seam::calls("snd_pcm_info"), 0);
  EXPECT_EQ(seam::calls("snd_ctl_open"), 0);
  EXPECT_TRUE(seam::syslog_lines().empty());
}

TEST_F(LoadUserControls, StreamWithoutCardIsRefused) {
  // The block names no card, so the stream's own card is needed, and a null PCM has none. The load
  // stops before it opens a control device.
  EXPECT_EQ(load("control { name \"tovi agc enabled\" }"), -EINVAL);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<seam::log_line>{
                {LOG_ERR, "No card defined for pcm stream"}}));
  EXPECT_EQ(seam::calls("snd_ctl_open"), 0);
  EXPECT_EQ(user_controls_[0], nullptr);
}

TEST_F(LoadUserControls, CardWithoutControlDeviceIsRefused) {
  // No machine has 32 cards: card numbers stop at 31.
  snd_ctl_t *ctl = nullptr;
  // The error for a missing card depends on the machine, so the test takes it from a real open of
  // the same device instead of fixing an errno.
  const int expected = snd_ctl_open(&ctl, "hw:31", SND_CTL_NONBLOCK);
  ASSERT_LT(expected, 0);
  // Drops what the probing open left in the seam, so the checks below see only the load.
  seam::reset();

  EXPECT_EQ(load("control { name \"tovi agc enabled\" card 31 }"), expected);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<seam::log_line>{
                {LOG_ERR, "Cannot open plugin control for hw:31: " +
                              std::string(snd_strerror(expected))}}));
  // The configured card is used as it is: the stream's card is not asked.
  EXPECT_EQ(seam::calls("snd_pcm_info"), 0);
  EXPECT_EQ(user_controls_[0], nullptr);
}

TEST_F(LoadUserControls, ParseFailureIsLoggedAfterTheErrorHandler) {
  // A bad block is reported twice by different routes: the parser names the exact fault to
  // alsa-lib's error handler, and the load logs the general failure with the error text to syslog.
  EXPECT_EQ(load("control { name sw count 3 }"), -EINVAL);
  EXPECT_EQ(seam::alsa_errors(),
            (std::vector<seam::alsa_error>{
                {"plugin_control_parse_control_id", "Invalid count 3"}}));
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<seam::log_line>{
                {LOG_ERR, kParseFailed + snd_strerror(-EINVAL)}}));
  EXPECT_EQ(seam::calls("snd_ctl_open"), 0);
}

TEST_F(LoadUserControls, FirstFailureEndsTheLoad) {
  EXPECT_EQ(load("control { colour red } control { name sw card 31 }"),
            -EINVAL);
  // The unknown field ends the load before card 31 is tried; an attempt to open it would be
  // counted here.
  EXPECT_EQ(seam::calls("snd_ctl_open"), 0);
  EXPECT_EQ(seam::calls("snd_ctl_elem_id_malloc"), 1);
}

struct injected_failure {
  const char *function;
  int error;
  const char *message;  // without the error text; nullptr: no message
  friend void PrintTo(const injected_failure &failure, std::ostream *out) {
    *out << failure.function;
  }
};

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in
// testing::Test a second time, since LoadUserControls already derives from it.
class LoadUserControlsFailure
    : public LoadUserControls,
      public testing::WithParamInterface<injected_failure> {};

TEST_P(LoadUserControlsFailure, ReleasesTheRecordAndReportsTheError) {
  const injected_failure &failure = GetParam();
  // Set after SetUp has reset the seam, so the injected error is still pending when the load makes
  // its first call to that function.
  seam::fail_next(failure.function, failure.error);
  // The block must not name a card: a configured card keeps the load from asking the stream, and
  // the two snd_pcm_info rows would never be reached.
  EXPECT_EQ(load("control { name \"tovi agc enabled\" }"), failure.error);
  std::vector<seam::log_line> expected;
  // The snd_pcm_info row has no message and expects an empty log, so that failure is visible only
  // through the returned code.
  if (failure.message != nullptr) {
    expected.push_back(
        {LOG_ERR, failure.message + std::string(snd_strerror(failure.error))});
  }
  EXPECT_EQ(seam::syslog_lines(), expected);
  // A record whose setup failed must not be appended, or later readers of the list would meet a
  // half-built one.
  EXPECT_EQ(user_controls_[0], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadUserControlsFailure,
    testing::Values(
        injected_failure{"snd_ctl_elem_id_malloc", -ENOMEM,
                         "Unable allocate control for alsa plugin Tovi AGC "
                         "alsa plugin: "},
        injected_failure{"snd_ctl_elem_info_malloc", -ENOMEM,
                         "Unable to allocate element info for plugin Tovi "
                         "AGC alsa plugin: "},
        injected_failure{"snd_ctl_elem_value_malloc", -ENOMEM,
                         "Unable to allocate control element for alsa plugin "
                         "Tovi AGC alsa plugin: "},
        injected_failure{"snd_pcm_info_malloc", -ENOMEM,
                         "Unable to allocate pcm info for plugin Tovi AGC "
                         "alsa plugin: "},
        injected_failure{"snd_pcm_info", -EBADFD, nullptr}),
    agc_test::printed_case_name());

TEST(UserControlList, StartsEmpty) {
  user_control **list = plugin_control_new_user_control_list();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], nullptr);
  plugin_control_free_user_control_list(list);
}

TEST(UserControlList, AppendsInOrder) {
  user_control **list = plugin_control_new_user_control_list();
  user_control *first = plugin_control_new_user_control();
  user_control *second = plugin_control_new_user_control();
  // The list takes over both records, so the single free at the end covers them too.
  plugin_control_add_user_control(&list, first);
  plugin_control_add_user_control(&list, second);
  EXPECT_EQ(list[0], first);
  EXPECT_EQ(list[1], second);
  // The null terminator moves on with each append; it is what marks the end, as no length is kept
  // beside the list.
  EXPECT_EQ(list[2], nullptr);
  plugin_control_free_user_control_list(list);
}

}  // namespace
