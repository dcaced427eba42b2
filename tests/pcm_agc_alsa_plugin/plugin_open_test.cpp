// SPDX-License-Identifier: BSD-3-Clause
// Opening PCMs of the plugin's type through alsa-lib, from configuration
// text, over slaves that need no sound card.
#include <errno.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "plugin_test_support.h"
#include "support/case_name.h"

namespace {

using plugin_test::open_descriptors;
using plugin_test::open_pcm;
using seam::log_line;

class PluginOpen : public testing::Test {
 protected:
  void SetUp() override { seam::reset(); }
  void TearDown() override {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    seam::reset();
  }
  int open(const std::string &block) {
    return open_pcm(&pcm_,
                    "pcm.silent { type null }\n"
                    "pcm.agc { type agc_alsa_plugin " + block + " }",
                    SND_PCM_STREAM_PLAYBACK);
  }
  snd_pcm_t *pcm_ = nullptr;
};

class PluginOpens : public PluginOpen,
                    public testing::WithParamInterface<const char *> {};

TEST_P(PluginOpens, OverTheSlaveWithoutAMessage) {
  ASSERT_EQ(open(GetParam()), 0);
  ASSERT_NE(pcm_, nullptr);
  EXPECT_EQ(snd_pcm_type(pcm_), SND_PCM_TYPE_EXTPLUG);
  EXPECT_TRUE(seam::syslog_lines().empty());
  EXPECT_EQ(seam::calls("snd_ctl_open"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, PluginOpens,
    testing::Values(
        "slave.pcm silent",
        "comment \"in front of the speaker\" hint.description \"AGC\" "
        "slave.pcm silent",
        // alsa-lib merges a key given twice into one entry; the later value
        // is the one the plugin sees.
        "slave.pcm nosuchpcm slave.pcm silent"),
    agc_test::printed_case_name());

struct refused_block {
  const char *block;
  const char *message;
  friend void PrintTo(const refused_block &refused, std::ostream *out) {
    *out << refused.block;
  }
};

class PluginRefuses : public PluginOpen,
                      public testing::WithParamInterface<refused_block> {};

TEST_P(PluginRefuses, TheBlockBeforeOpeningTheSlave) {
  EXPECT_EQ(open(GetParam().block), -EINVAL);
  EXPECT_EQ(pcm_, nullptr);
  // The slave named here does not exist: trying to open it would fail with
  // another message.
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<log_line>{{LOG_ERR, GetParam().message}}));
  EXPECT_EQ(plugin_test::errors_missing_from_the_handler(),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, PluginRefuses,
    testing::Values(
        refused_block{"slave.pcm nosuchpcm colour red", "Unknown field colour"},
        refused_block{"colour red", "Unknown field colour"},
        refused_block{"", "No slave defined for Tovi AGC alsa plugin"},
        refused_block{"comment none", "No slave defined for Tovi AGC alsa plugin"}),
    agc_test::printed_case_name());

TEST_F(PluginOpen, SlaveThatCannotBeOpenedFailsTheCreation) {
  const int result = open("slave.pcm nosuchpcm");
  EXPECT_LT(result, 0);
  EXPECT_EQ(pcm_, nullptr);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<log_line>{
                {LOG_ERR, "Unable to create external alsa plugin agc: " +
                              std::string(snd_strerror(result))}}));
  EXPECT_EQ(plugin_test::errors_missing_from_the_handler(),
            std::vector<std::string>{});
}

struct failed_switch {
  const char *control;
  int (*result)();      // what this machine gives for the failing call
  const char *message;  // followed by the error text when it ends in ": "
  const char *handler_message;  // what alsa-lib's error handler got, if any
  friend void PrintTo(const failed_switch &failure, std::ostream *out) {
    *out << failure.control;
  }
};

int invalid() { return -EINVAL; }

// Card numbers stop at 31, and this machine has no card anyway.
int control_device_31() {
  snd_ctl_t *ctl = nullptr;
  const int err = snd_ctl_open(&ctl, "hw:31", SND_CTL_NONBLOCK);
  if (err == 0) snd_ctl_close(ctl);
  return err;
}

int card_named_nosuchcard() { return snd_card_get_index("nosuchcard"); }

int not_an_integer() {
  snd_config_t *node = nullptr;
  snd_config_imake_string(&node, "index", "x");
  long value = 0;
  const int err = snd_config_get_integer(node, &value);
  snd_config_delete(node);
  return err;
}

int not_a_string() {
  snd_config_t *node = nullptr;
  snd_config_imake_integer(&node, "name", 5);
  const char *value = nullptr;
  const int err = snd_config_get_string(node, &value);
  snd_config_delete(node);
  return err;
}

class PluginSwitchFailure
    : public PluginOpen,
      public testing::WithParamInterface<failed_switch> {};

// The PCM exists when the switch fails to load: it is closed again, slave
// included, and the caller's handle is not left pointing at it.
TEST_P(PluginSwitchFailure, ClosesThePcmItCreated) {
  plugin_test::scratch_dir dir;
  const int descriptors = open_descriptors();
  const failed_switch &failure = GetParam();
  const int result = failure.result();
  ASSERT_LT(result, 0);
  seam::reset();
  pcm_ = reinterpret_cast<snd_pcm_t *>(&pcm_);  // anything but NULL
  EXPECT_EQ(open("slave.pcm { type file slave.pcm silent file \"" +
                 dir.path("out.raw") + "\" format raw } control " +
                 failure.control),
            result);
  EXPECT_EQ(pcm_, nullptr);
  EXPECT_EQ(open_descriptors(), descriptors);
  std::string message = failure.message;
  if (message.ends_with(": ")) message += snd_strerror(result);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<log_line>{{LOG_ERR, message}}));
  // alsa-lib reports some failures of its own calls through the handler
  // too; the plugin's reports are the ones under the parser's name.
  std::vector<std::string> reports, expected_reports;
  for (const seam::alsa_error &error : seam::alsa_errors()) {
    if (error.function == "plugin_control_parse_control_id") {
      reports.push_back(error.text);
    }
  }
  if (failure.handler_message != nullptr) {
    expected_reports.push_back(failure.handler_message);
  }
  EXPECT_EQ(reports, expected_reports);
}

constexpr const char *kParseMessage =
    "Unable to parse mixer control for alsa plugin Tovi AGC alsa plugin: ";

INSTANTIATE_TEST_SUITE_P(
    Controls, PluginSwitchFailure,
    testing::Values(
        // The file slave plays to no card: the stream has none to offer.
        failed_switch{"{ name \"tovi agc enabled\" }", invalid,
                      "No card defined for pcm stream", nullptr},
        failed_switch{"{ name \"tovi agc enabled\" card 31 }",
                      control_device_31,
                      "Cannot open plugin control for hw:31: ", nullptr},
        failed_switch{"{ name \"tovi agc enabled\" count 3 }", invalid,
                      kParseMessage, "Invalid count 3"},
        failed_switch{"{ name \"tovi agc enabled\" colour red }", invalid,
                      kParseMessage, "Unknown field colour"},
        failed_switch{"{ card 0 }", invalid, kParseMessage,
                      "Missing control name"},
        failed_switch{"{ name 5 }", not_a_string, kParseMessage,
                      "field name is not a string"},
        failed_switch{"{ name \"tovi agc enabled\" index x }",
                      not_an_integer, kParseMessage,
                      "field index is not an integer"},
        failed_switch{"{ name \"tovi agc enabled\" card nosuchcard }",
                      card_named_nosuchcard, kParseMessage,
                      "Cannot get index for nosuchcard"},
        // A card name is not taken as a format: its % stays as it is.
        failed_switch{"{ name \"tovi agc enabled\" card \"%s%n\" }",
                      [] { return snd_card_get_index("%s%n"); },
                      kParseMessage, "Cannot get index for %s%n"},
        // alsa-lib keeps one entry per key, so a second control key merges
        // into the first: the plugin gets one block, whose keys are read in
        // the merged order until the first that fails.
        failed_switch{"{ name a count 0 } control { name b colour red }",
                      invalid, kParseMessage, "Invalid count 0"},
        failed_switch{"{ name b colour red } control { name a count 0 }",
                      invalid, kParseMessage, "Unknown field colour"}),
    agc_test::printed_case_name());

}  // namespace
