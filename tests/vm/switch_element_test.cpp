// SPDX-License-Identifier: BSD-3-Clause
// The switch element on real cards: the kernel's snd-dummy ("Dummy", card 1)
// and snd-aloop ("Loopback", card 0) drivers in the test machine, with
// amixer as the other control client.
#include <errno.h>
#include <syslog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "card_control.h"
#include "plugin_control/plugin_control_unexported.h"
#include "plugin_test_support.h"

namespace {

using plugin_test::open_descriptors;

const char kSwitch[] = "tovi agc enabled";

// A stream on one card and the control blocks of one plugin configuration.
// Every case starts with neither card holding a switch element.
class SwitchElement : public testing::Test {
 protected:
  void SetUp() override {
    card_control("Dummy").remove_all(kSwitch);
    card_control("Loopback").remove_all(kSwitch);
    open_stream("Dummy");
  }
  void TearDown() override {
    plugin_control_free_user_control_list(user_controls_);
    snd_pcm_close(pcm_);
    seam::reset();
  }

  void open_stream(const std::string &card) {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    ASSERT_EQ(snd_pcm_open(&pcm_, ("hw:" + card).c_str(),
                           SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK),
              0);
    seam::reset();
  }

  // Loads one `control { ... }` block per text.  Each is parsed on its own:
  // in one configuration text a second `control` key merges into the first.
  int load(const std::vector<std::string> &blocks) {
    std::vector<snd_config_t *> roots;
    snd_config_t **configs = plugin_control_new_config_list();
    for (const std::string &block : blocks) {
      roots.push_back(config_from_text("control { " + block + " }"));
      configs = plugin_control_add_config(configs,
                                          config_node(roots.back(), "control"));
    }
    for (snd_config_t *root : roots) snd_config_delete(root);
    const int result =
        plugin_control_load_user_controls(configs, pcm_, &user_controls_);
    plugin_control_free_config_list(configs);
    return result;
  }
  int load(const std::string &block) {
    return load(std::vector<std::string>{block});
  }

  size_t records() const {
    size_t n = 0;
    while (user_controls_[n] != nullptr) ++n;
    return n;
  }

  // The switch as the transfer reads it, starting from `initial`.
  bool read_switch(bool initial = false) {
    bool enabled = initial;
    EXPECT_EQ(plugin_control_read_user_control_values(&enabled, user_controls_),
              0);
    return enabled;
  }

  snd_pcm_t *pcm_ = nullptr;
  user_control **user_controls_ = plugin_control_new_user_control_list();
};

// Without this the unlock could not be told from its absence: an element
// stays locked to the client that added it.
TEST_F(SwitchElement, AnElementAddedAndNotUnlockedRefusesOtherClients) {
  card_control dummy("Dummy");
  dummy.add_switch(kSwitch, 0, 2, {false, false});
  EXPECT_NE(run_command("amixer -q -c Dummy cset name='tovi agc enabled' on 2>/dev/null"),
            0);
  dummy.unlock(kSwitch);
  EXPECT_EQ(run_command("amixer -q -c Dummy cset name='tovi agc enabled' on"), 0);
}

TEST_F(SwitchElement, NameAloneCreatesAnUnlockedTwoMemberSwitchOffOnTheStreamCard) {
  card_control dummy("Dummy");
  const unsigned int before = dummy.element_count();
  ASSERT_EQ(load("name \"tovi agc enabled\""), 0);
  EXPECT_EQ(records(), 1u);
  EXPECT_EQ(dummy.element_count(), before + 1);
  EXPECT_FALSE(card_control("Loopback").find(kSwitch));

  const auto facts = dummy.find(kSwitch);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->iface, SND_CTL_ELEM_IFACE_MIXER);
  EXPECT_EQ(facts->device, 0u);
  EXPECT_EQ(facts->subdevice, 0u);
  EXPECT_EQ(facts->type, SND_CTL_ELEM_TYPE_BOOLEAN);
  EXPECT_EQ(facts->values, (std::vector<bool>{false, false}));
  EXPECT_FALSE(facts->locked);
  EXPECT_FALSE(read_switch(true));

  // Another process turns it on; only member 0 counts.
  for (const auto &[setting, expected] :
       std::vector<std::pair<std::string, bool>>{
           {"on,off", true}, {"off,on", false}, {"on,on", true}}) {
    ASSERT_EQ(run_command("amixer -q -c Dummy cset name='tovi agc enabled' " +
                          setting),
              0)
        << setting;
    EXPECT_EQ(read_switch(!expected), expected) << setting;
  }
  EXPECT_TRUE(seam::syslog_lines().empty());
}

TEST_F(SwitchElement, ExistingElementIsUsedAsItIs) {
  card_control dummy("Dummy");
  // One member where the configuration asks for two: not compared.
  dummy.add_switch(kSwitch, 0, 1, {true});
  dummy.unlock(kSwitch);
  const unsigned int before = dummy.element_count();

  ASSERT_EQ(load("name \"tovi agc enabled\" count 2"), 0);
  EXPECT_EQ(records(), 1u);
  EXPECT_EQ(dummy.element_count(), before);
  const auto facts = dummy.find(kSwitch);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->values, std::vector<bool>{true});
  EXPECT_TRUE(read_switch(false));
}

TEST_F(SwitchElement, CountOneCreatesOneMember) {
  ASSERT_EQ(load("name \"tovi agc enabled\" count 1"), 0);
  const auto facts = card_control("Dummy").find(kSwitch);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->values, std::vector<bool>{false});
  EXPECT_FALSE(facts->locked);
}

// The stream is on Loopback (card 0); the configured card wins.
TEST_F(SwitchElement, ConfiguredCardByNumberOrName) {
  for (const std::string card : {"1", "\"Dummy\""}) {
    SCOPED_TRACE(card);
    card_control("Dummy").remove_all(kSwitch);
    open_stream("Loopback");
    ASSERT_EQ(load("name \"tovi agc enabled\" card " + card), 0);
    EXPECT_TRUE(card_control("Dummy").find(kSwitch));
    EXPECT_FALSE(card_control("Loopback").find(kSwitch));
  }
}

TEST_F(SwitchElement, StreamCardIsTheDefault) {
  open_stream("Loopback");
  ASSERT_EQ(load("name \"tovi agc enabled\""), 0);
  EXPECT_TRUE(card_control("Loopback").find(kSwitch));
  EXPECT_FALSE(card_control("Dummy").find(kSwitch));
}

TEST_F(SwitchElement, NegativeDeviceAndSubdeviceBecomeZero) {
  ASSERT_EQ(load("name \"tovi agc enabled\" device -5 subdevice -3"), 0);
  const auto facts = card_control("Dummy").find(kSwitch);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->device, 0u);
  EXPECT_EQ(facts->subdevice, 0u);

  card_control("Dummy").remove_all(kSwitch);
  ASSERT_EQ(load("name \"tovi agc enabled\" index 1 device 3 subdevice 2"),
            0);
  const auto kept = card_control("Dummy").find(kSwitch, 1);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->device, 3u);
  EXPECT_EQ(kept->subdevice, 2u);
}

TEST_F(SwitchElement, AbsentElementOfAnotherNameIsRefused) {
  card_control dummy("Dummy");
  const unsigned int before = dummy.element_count();
  EXPECT_EQ(load("name \"agc enabled\""), -EINVAL);
  EXPECT_EQ(records(), 0u);
  EXPECT_EQ(dummy.element_count(), before);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<seam::log_line>{{LOG_ERR, "Unknown control name"}}));
}

TEST_F(SwitchElement, ExistingElementOfAnotherNameIsKeptAndNeverRead) {
  ASSERT_EQ(load("name \"Master Volume\""), 0);
  EXPECT_EQ(records(), 1u);
  EXPECT_TRUE(read_switch(true));
  EXPECT_FALSE(read_switch(false));
  EXPECT_EQ(seam::calls("snd_ctl_elem_read"), 0);
}

TEST_F(SwitchElement, FailureOnTheSecondBlockKeepsTheFirstRecord) {
  const int descriptors = open_descriptors();
  EXPECT_EQ(load(std::vector<std::string>{"name \"tovi agc enabled\"",
                  "name \"agc enabled\" card \"Loopback\""}),
            -EINVAL);
  ASSERT_EQ(records(), 1u);
  EXPECT_TRUE(card_control("Dummy").find(kSwitch));
  // The first record's control device stays open; the failed one's is closed.
  EXPECT_EQ(open_descriptors(), descriptors + 1);
  EXPECT_FALSE(read_switch(true));

  plugin_control_free_user_control_list(user_controls_);
  user_controls_ = plugin_control_new_user_control_list();
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(SwitchElement, TwoSwitchesAreBothReadAndTheLaterDecides) {
  ASSERT_EQ(load(std::vector<std::string>{"name \"tovi agc enabled\" index 0",
                  "name \"tovi agc enabled\" index 1"}),
            0);
  EXPECT_EQ(records(), 2u);
  for (const auto &[first, second] :
       std::vector<std::pair<std::string, std::string>>{{"on", "off"},
                                                        {"off", "on"}}) {
    ASSERT_EQ(run_command("amixer -q -c Dummy cset name='tovi agc enabled',index=0 " +
                          first + " && amixer -q -c Dummy cset "
                          "name='tovi agc enabled',index=1 " + second),
              0);
    seam::reset();
    EXPECT_EQ(read_switch(first == "on"), second == "on") << first << second;
    EXPECT_EQ(seam::calls("snd_ctl_elem_read"), 2);
  }
}

// Another control client removes the element while the plugin holds it.
TEST_F(SwitchElement, ReadOfARemovedElementFailsEveryTime) {
  ASSERT_EQ(load("name \"tovi agc enabled\""), 0);
  ASSERT_EQ(run_command("amixer -q -c Dummy cset name='tovi agc enabled' on"), 0);
  EXPECT_TRUE(read_switch(false));

  card_control("Dummy").remove_all(kSwitch);
  seam::reset();
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool enabled = true;
    EXPECT_EQ(plugin_control_read_user_control_values(&enabled, user_controls_),
              -ENOENT);
    EXPECT_TRUE(enabled);
  }
  // Each read tries the element's number, then its identity.
  EXPECT_EQ(seam::calls("snd_ctl_elem_read"), 4);
  const seam::log_line expected{
      LOG_ERR, "Unable to read control handle tovi agc enabled: " +
                   std::string(snd_strerror(-ENOENT))};
  EXPECT_EQ(seam::syslog_lines(), (std::vector<seam::log_line>{expected, expected}));
  EXPECT_EQ(records(), 1u);
}

// The element comes back: another client adds it again, with a new
// numeric id, which the kernel had written into the value container.
TEST_F(SwitchElement, ElementAddedAgainIsFoundByItsIdentity) {
  ASSERT_EQ(load("name \"tovi agc enabled\""), 0);
  ASSERT_EQ(run_command("amixer -q -c Dummy cset name='tovi agc enabled' on"), 0);
  EXPECT_TRUE(read_switch(false));

  card_control dummy("Dummy");
  dummy.remove_all(kSwitch);
  dummy.add_switch(kSwitch, 0, 1, {false});
  dummy.unlock(kSwitch);
  seam::reset();
  EXPECT_FALSE(read_switch(true));
  EXPECT_EQ(seam::calls("snd_ctl_elem_read"), 2);
  ASSERT_EQ(run_command("amixer -q -c Dummy cset name='tovi agc enabled' on"), 0);
  EXPECT_TRUE(read_switch(false));
  EXPECT_EQ(seam::calls("snd_ctl_elem_read"), 3);
  EXPECT_TRUE(seam::syslog_lines().empty());
}

// The transfer's read logs the first failure of a run and then one in every
// thousand; a read that succeeds ends the run.
TEST_F(SwitchElement, FailedReadsInARowAreLoggedOncePerThousand) {
  ASSERT_EQ(load("name \"tovi agc enabled\""), 0);
  card_control dummy("Dummy");
  const seam::log_line failure{
      LOG_ERR, "Unable to read control handle tovi agc enabled: " +
                   std::string(snd_strerror(-ENOENT))};
  unsigned int failed_reads = 0;
  bool enabled = false;
  for (int run = 0; run < 2; ++run) {
    dummy.remove_all(kSwitch);
    seam::reset();
    for (int read = 0; read < 2001; ++read) {
      ASSERT_EQ(plugin_control_read_switch(&enabled, user_controls_,
                                           &failed_reads),
                -ENOENT);
    }
    EXPECT_EQ(failed_reads, 2001u);
    EXPECT_EQ(seam::syslog_lines(),
              (std::vector<seam::log_line>{failure, failure, failure}));
    dummy.add_switch(kSwitch, 0, 2, {true, false});
    dummy.unlock(kSwitch);
    EXPECT_EQ(plugin_control_read_switch(&enabled, user_controls_,
                                         &failed_reads),
              0);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(failed_reads, 0u);
  }
}

// Another client planted an element of the switch's name that no one can
// read: every period would fail, so the open does.
TEST_F(SwitchElement, WriteOnlySwitchFoundAtOpenIsRefused) {
  card_control("Dummy").add_write_only_switch(kSwitch);
  EXPECT_EQ(load("name \"tovi agc enabled\""), -EPERM);
  EXPECT_EQ(records(), 0u);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<seam::log_line>{
                {LOG_ERR,
                 "Unable to read control element tovi agc enabled found on "
                 "the card: " +
                     std::string(snd_strerror(-EPERM))}}));
}

// Twenty clients load the switch at once on a card without it, round after
// round: one adds it, the others find it, whether before or after the add;
// none fails and no second element appears.
TEST_F(SwitchElement, RacingFirstLoadsAllSucceedWithOneElement) {
  constexpr int kClients = 20;
  constexpr int kRounds = 25;
  card_control dummy("Dummy");
  const unsigned int elements_before = dummy.element_count();
  int failed = 0;
  for (int round = 0; round < kRounds; ++round) {
    dummy.remove_all(kSwitch);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> clients;
    for (int client = 0; client < kClients; ++client) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(start[1]);
        char go;
        // The parent closing its end wakes every client at once.
        (void)!read(start[0], &go, 1);
        _exit(load("name \"tovi agc enabled\" card \"Dummy\"") == 0 ? 0 : 1);
      }
      clients.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t pid : clients) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    EXPECT_TRUE(dummy.find(kSwitch).has_value());
    EXPECT_EQ(dummy.element_count(), elements_before + 1);
  }
  EXPECT_EQ(failed, 0) << "of " << kClients * kRounds << " loads";
}

}  // namespace
