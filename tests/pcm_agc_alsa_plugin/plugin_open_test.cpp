// Opening PCMs of the plugin's type through alsa-lib, from configuration
// text, over slaves that need no sound card.
#include <dirent.h>
#include <errno.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "plugin_test_support.h"

namespace {

using plugin_test::open_pcm;
using seam::log_line;

// Descriptors this process has open: a PCM left open keeps its slave's.
int open_descriptors() {
  int count = 0;
  DIR *dir = opendir("/proc/self/fd");
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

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
        "slave.pcm nosuchpcm slave.pcm silent"));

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
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, PluginRefuses,
    testing::Values(
        refused_block{"slave.pcm nosuchpcm colour red", "Unknown field colour"},
        refused_block{"colour red", "Unknown field colour"},
        refused_block{"", "No slave defined for Tovi AGC alsa plugin"},
        refused_block{"comment none", "No slave defined for Tovi AGC alsa plugin"}));

TEST_F(PluginOpen, SlaveThatCannotBeOpenedFailsTheCreation) {
  const int result = open("slave.pcm nosuchpcm");
  EXPECT_LT(result, 0);
  EXPECT_EQ(pcm_, nullptr);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<log_line>{
                {LOG_ERR, "Unable to create external alsa plugin agc: " +
                              std::string(snd_strerror(result))}}));
}

struct failed_switch {
  const char *control;
  int result;  // 0: what opening that card's control device gives here
  const char *message;  // followed by the error text when it ends in ": "
  friend void PrintTo(const failed_switch &failure, std::ostream *out) {
    *out << failure.control;
  }
};

int control_open_result(const char *device) {
  snd_ctl_t *ctl = nullptr;
  const int err = snd_ctl_open(&ctl, device, SND_CTL_NONBLOCK);
  if (err == 0) snd_ctl_close(ctl);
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
  const int result =
      failure.result != 0 ? failure.result : control_open_result("hw:31");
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
}

INSTANTIATE_TEST_SUITE_P(
    Controls, PluginSwitchFailure,
    testing::Values(
        // The file slave plays to no card: the stream has none to offer.
        failed_switch{"{ name \"tovi agc enabled\" }", -EINVAL,
                      "No card defined for pcm stream"},
        // Card numbers stop at 31, and this machine has no card anyway.
        failed_switch{"{ name \"tovi agc enabled\" card 31 }", 0,
                      "Cannot open plugin control for hw:31: "},
        failed_switch{"{ name \"tovi agc enabled\" count 3 }", -EINVAL,
                      "Unable to parse mixer control for alsa plugin Tovi "
                      "AGC alsa plugin: "}));

}  // namespace
