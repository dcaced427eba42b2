// SPDX-License-Identifier: BSD-3-Clause
// The gain element (show_gain 1) on the test machine's Dummy card, through
// the built plugin over a null slave, which takes the audio as fast as it
// comes: it shows the gain in dB as the stream goes, read-only to
// other clients and visible to mixers; without the key there is none.
#include <errno.h>
#include <math.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "card_control.h"
#include "plugin_test_support.h"

namespace {

const char kSwitch[] = "tovi agc enabled";
const char kGain[] = "tovi agc gain";
constexpr unsigned int kChannels = 2;
constexpr unsigned int kRate = 48000;
constexpr size_t kPeriod = 960;

// A 1 kHz tone at `dbfs`, `periods` periods of it, S16_LE stereo.
std::vector<char> tone(double dbfs, size_t periods) {
  std::vector<int16_t> samples(periods * kPeriod * kChannels);
  const double amplitude = 32767.0 * pow(10.0, dbfs / 20.0);
  for (size_t frame = 0; frame < periods * kPeriod; ++frame) {
    const auto sample = static_cast<int16_t>(
        lround(amplitude * sin(2.0 * M_PI * 1000.0 * frame / kRate)));
    samples[frame * kChannels] = samples[frame * kChannels + 1] = sample;
  }
  const char *bytes = reinterpret_cast<const char *>(samples.data());
  return std::vector<char>(bytes, bytes + samples.size() * sizeof(int16_t));
}

class GainElement : public testing::Test {
 protected:
  void SetUp() override {
    card_control dummy("Dummy");
    dummy.remove_all(kSwitch);
    dummy.remove_all(kGain);
    dummy.add_switch(kSwitch, 0, 1, {true});
    dummy.unlock(kSwitch);
  }
  void TearDown() override {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    card_control dummy("Dummy");
    dummy.remove_all(kSwitch);
    dummy.remove_all(kGain);
    seam::reset();
  }

  int open(const std::string &keys, const std::string &control =
                                        "control { card \"Dummy\" name "
                                        "\"tovi agc enabled\" count 1 }") {
    const int err = plugin_test::open_pcm(
        &pcm_,
        "pcm.agc { type agc_alsa_plugin slave.pcm { type null } " +
            control + " " + keys + " }",
        SND_PCM_STREAM_PLAYBACK);
    if (err < 0) return err;
    plugin_test::stream_format format;
    format.period = kPeriod;
    format.buffer = 4 * kPeriod;
    return plugin_test::set_hw_params(pcm_, format);
  }

  void play(const std::vector<char> &audio) {
    const size_t frame_bytes = kChannels * sizeof(int16_t);
    for (size_t offset = 0; offset < audio.size();
         offset += kPeriod * frame_bytes) {
      ASSERT_EQ(snd_pcm_writei(pcm_, audio.data() + offset, kPeriod),
                static_cast<snd_pcm_sframes_t>(kPeriod));
    }
  }

  // What the element shows, in tenths of a dB, as any client reads it.
  static long shown() {
    snd_ctl_t *ctl = nullptr;
    EXPECT_EQ(snd_ctl_open(&ctl, "hw:CARD=Dummy", 0), 0);
    snd_ctl_elem_value_t *value;
    snd_ctl_elem_value_alloca(&value);
    snd_ctl_elem_value_set_interface(value, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_value_set_name(value, kGain);
    EXPECT_EQ(snd_ctl_elem_read(ctl, value), 0);
    snd_ctl_close(ctl);
    return snd_ctl_elem_value_get_integer(value, 0);
  }

  static std::vector<seam::log_line> errors() {
    std::vector<seam::log_line> lines;
    for (const seam::log_line &line : seam::syslog_lines()) {
      if (line.priority == LOG_ERR) lines.push_back(line);
    }
    return lines;
  }

  snd_pcm_t *pcm_ = nullptr;
};

TEST_F(GainElement, ShowsTheGainAsTheSignalGoes) {
  ASSERT_EQ(open("show_gain 1"), 0);
  EXPECT_EQ(shown(), 0);  // unity before the first block
  // -50 dBFS: the gain rises towards the -12 dBFS target, 60 dB at most.
  ASSERT_NO_FATAL_FAILURE(play(tone(-50, 100)));
  const long quiet = shown();
  EXPECT_GT(quiet, 200) << "tenths of a dB";
  // -3 dBFS: the gain falls below unity.
  ASSERT_NO_FATAL_FAILURE(play(tone(-3, 300)));
  EXPECT_LT(shown(), 0);
  // Unity while the switch is off.
  EXPECT_EQ(run_command("amixer -q -c Dummy cset name='tovi agc enabled' off"),
            0);
  ASSERT_NO_FATAL_FAILURE(play(tone(-3, 10)));
  EXPECT_EQ(shown(), 0);

  // Read-only to other clients; mixers see it with its dB scale.
  EXPECT_NE(run_command("amixer -q -c Dummy cset name='tovi agc gain' 5 "
                        "2>/dev/null"),
            0);
  // The simple mixer (alsamixer's view) lists it; its dB scale is the
  // element's.
  EXPECT_EQ(run_command("amixer -c Dummy sget 'tovi agc gain' | "
                        "grep -q \"Simple mixer control 'tovi agc gain',0\""),
            0);
  EXPECT_EQ(run_command("amixer -c Dummy cget name='tovi agc gain' | "
                        "grep -q 'dBscale-min=-120.00dB,step=0.10dB'"),
            0);
  EXPECT_TRUE(errors().empty());
}

TEST_F(GainElement, NextStreamTakesItOverAndAnotherAtOnceDoesNot) {
  ASSERT_EQ(open("show_gain 1"), 0);
  ASSERT_NO_FATAL_FAILURE(play(tone(-50, 100)));
  snd_pcm_t *first = pcm_;
  pcm_ = nullptr;
  // A second stream while the first shows its gain runs without.
  ASSERT_EQ(open("show_gain 1"), 0);
  EXPECT_EQ(errors(),
            (std::vector<seam::log_line>{
                {LOG_ERR, "Element tovi agc gain is shown by another stream; "
                          "the gain of this one is not shown"}}));
  snd_pcm_close(pcm_);
  snd_pcm_close(first);
  pcm_ = nullptr;
  ASSERT_EQ(open("show_gain 1"), 0);
  EXPECT_EQ(shown(), 0);
  ASSERT_NO_FATAL_FAILURE(play(tone(-50, 100)));
  EXPECT_GT(shown(), 200);
}

TEST_F(GainElement, NoneWithoutTheKeyAndNoneWithoutASwitch) {
  ASSERT_EQ(open("show_gain 0"), 0);
  ASSERT_NO_FATAL_FAILURE(play(tone(-50, 20)));
  EXPECT_FALSE(card_control("Dummy").find(kGain));
  snd_pcm_close(pcm_);
  pcm_ = nullptr;

  seam::reset();
  EXPECT_EQ(open("show_gain 1", ""), -EINVAL);
  EXPECT_EQ(errors(),
            (std::vector<seam::log_line>{
                {LOG_ERR, "show_gain needs a control block for the switch: "
                          "the gain is shown beside it"}}));
  EXPECT_FALSE(card_control("Dummy").find(kGain));
}

}  // namespace
