// SPDX-License-Identifier: BSD-3-Clause
// agc_switch on the test machine's cards: the switch it puts on a card
// before any stream is the plugin's, the first stream through the plugin is
// processed from its first period, a second run changes nothing, alsactl's
// saved state brings the switch back, and a card that is not there is
// named in the error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "alsa_seam.h"
#include "card_control.h"
#include "plugin_test_support.h"

namespace {

const char kSwitch[] = "tovi agc enabled";
constexpr unsigned int kChannels = 2;
constexpr unsigned int kRate = 48000;
constexpr size_t kPeriod = 960;
constexpr size_t kPeriods = 4;
constexpr size_t kFrameBytes = kChannels * sizeof(int16_t);

class SwitchBeforeStream : public testing::Test {
 protected:
  void SetUp() override { card_control("Dummy").remove_all(kSwitch); }
  void TearDown() override {
    card_control("Dummy").remove_all(kSwitch);
    seam::reset();
  }

  // agc_switch with `arguments`; what it prints goes to printed(), its
  // errors to errors().  alsa-lib's own warnings of the machine's
  // configuration may come before its errors.
  int agc_switch(const std::string &arguments) {
    return run_command(std::string(AGC_SWITCH_PROGRAM) + " " + arguments +
                       " >" + dir_.path("out") + " 2>" + dir_.path("err"));
  }
  std::string printed() const { return text_of(dir_.path("out")); }
  std::string errors() const { return text_of(dir_.path("err")); }
  static std::string text_of(const std::string &path) {
    const std::vector<char> text = plugin_test::read_file(path);
    return std::string(text.begin(), text.end());
  }

  plugin_test::scratch_dir dir_;
};

TEST_F(SwitchBeforeStream, MakesThePluginsSwitchAndRunsAgainHarmlessly) {
  card_control dummy("Dummy");
  ASSERT_NE(run_command("amixer -q -c Dummy cset name='tovi agc enabled' on "
                        "2>/dev/null"),
            0);
  const unsigned int before = dummy.element_count();
  ASSERT_EQ(agc_switch("--card Dummy --on"), 0) << errors();
  EXPECT_EQ(printed(), "card 1: 'tovi agc enabled',index=0 on\n");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(dummy.element_count(), before + 1);
    const auto facts = dummy.find(kSwitch);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->iface, SND_CTL_ELEM_IFACE_MIXER);
    EXPECT_EQ(facts->device, 0u);
    EXPECT_EQ(facts->subdevice, 0u);
    EXPECT_EQ(facts->type, SND_CTL_ELEM_TYPE_BOOLEAN);
    EXPECT_EQ(facts->values, std::vector<bool>{true});
    EXPECT_FALSE(facts->locked);
    // Without --on or --off a run keeps the value it finds.
    ASSERT_EQ(agc_switch("-c 1"), 0) << errors();
  }
  EXPECT_EQ(run_command("amixer -q -c Dummy cset name='tovi agc enabled' off"),
            0);
  // The capture example's switch beside it, two members, made off.
  ASSERT_EQ(agc_switch("-c Dummy -i 1 -n 2"), 0) << errors();
  EXPECT_EQ(printed(), "card 1: 'tovi agc enabled',index=1 off\n");
  const auto second = dummy.find(kSwitch, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->values, (std::vector<bool>{false, false}));
  EXPECT_EQ(dummy.find(kSwitch)->values, std::vector<bool>{false});
}

TEST_F(SwitchBeforeStream, FirstStreamIsProcessedFromItsFirstPeriod) {
  ASSERT_EQ(agc_switch("-c Dummy --on"), 0) << errors();
  snd_pcm_t *pcm = nullptr;
  const std::string config =
      "pcm.agc { type agc_alsa_plugin "
      "slave.pcm { type file slave.pcm { type hw card \"Dummy\" } file \"" +
      dir_.path("out.raw") +
      "\" format raw } "
      "control { card \"Dummy\" iface MIXER name \"tovi agc enabled\" "
      "index 0 count 1 } }";
  ASSERT_EQ(plugin_test::open_pcm(&pcm, config, SND_PCM_STREAM_PLAYBACK), 0);
  plugin_test::stream_format format;
  format.period = kPeriod;
  format.buffer = kPeriods * kPeriod;
  ASSERT_EQ(plugin_test::set_hw_params(pcm, format), 0);
  const std::vector<char> audio =
      plugin_test::test_audio(16, kChannels, kRate, kPeriods * kPeriod);
  // A period at a time, as the expected output is cut.
  for (size_t period = 0; period < kPeriods; ++period) {
    EXPECT_EQ(snd_pcm_writei(pcm, audio.data() + period * kPeriod * kFrameBytes,
                             kPeriod),
              static_cast<snd_pcm_sframes_t>(kPeriod));
  }
  EXPECT_EQ(snd_pcm_drain(pcm), 0);
  snd_pcm_close(pcm);

  const std::vector<char> out = plugin_test::read_file(dir_.path("out.raw"));
  const std::vector<char> expected =
      plugin_test::processed(audio, 16, kChannels, kRate, kPeriod);
  ASSERT_NE(expected, audio);
  ASSERT_GE(out.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
}

// What alsa-restore does at boot: a saved switch comes back, added anew
// with its value and writable by other clients.
TEST_F(SwitchBeforeStream, SavedStateBringsTheSwitchBackOn) {
  ASSERT_EQ(agc_switch("-c Dummy --on"), 0) << errors();
  const std::string state = dir_.path("asound.state");
  ASSERT_EQ(run_command("alsactl -f " + state + " store Dummy 2>/dev/null"), 0);
  card_control("Dummy").remove_all(kSwitch);
  ASSERT_FALSE(card_control("Dummy").find(kSwitch));

  // Its exit status is not looked at: after the earlier cases' removals the
  // card's element numbers have gaps, for which alsactl also runs its
  // generic initialisation and exits with 99.
  run_command("alsactl -f " + state + " restore Dummy >/dev/null 2>&1");
  const auto facts = card_control("Dummy").find(kSwitch);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->type, SND_CTL_ELEM_TYPE_BOOLEAN);
  EXPECT_EQ(facts->values, std::vector<bool>{true});
  EXPECT_EQ(run_command("amixer -q -c Dummy cset name='tovi agc enabled' off"),
            0);
}

TEST_F(SwitchBeforeStream, RefusesWhatItCannotDo) {
  struct refusal {
    const char *arguments;
    int status;
    const char *message;  // the first line of the error
  };
  for (const refusal &r : std::vector<refusal>{
           {"--card 7 --on", 1, "agc_switch: no sound card '7'\n"},
           {"--card NoSuchCard", 1, "agc_switch: no sound card 'NoSuchCard'\n"},
           {"--count 3", 2, "agc_switch: count must be 1 or 2, not '3'\n"},
           {"--index -1", 2, "agc_switch: invalid index '-1'\n"},
       }) {
    SCOPED_TRACE(r.arguments);
    EXPECT_EQ(agc_switch(r.arguments), r.status);
    EXPECT_NE(errors().find(r.message), std::string::npos) << errors();
    EXPECT_EQ(printed(), "");
  }
  EXPECT_FALSE(card_control("Dummy").find(kSwitch));
  EXPECT_FALSE(card_control("Loopback").find(kSwitch));
}

}  // namespace
