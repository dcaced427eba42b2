// SPDX-License-Identifier: BSD-3-Clause
// A stream through the built plugin while another control client removes
// the switch element and later adds it again: the writes that fail leave
// the stream in a state snd_pcm_recover can restart, and after the element
// comes back the stream follows the new element.  The plugin's slave is a
// file PCM over "hw:Dummy", so what reached the card is in a file.
#include <errno.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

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
constexpr size_t kFrameBytes = kChannels * sizeof(int16_t);
constexpr size_t kPeriods = 4;  // written in each part of the stream

class SwitchRecovery : public testing::Test {
 protected:
  void SetUp() override {
    card_control("Dummy").remove_all(kSwitch);
    switch_on(true);
    // A deadlock in the failure path must fail the test, not the machine.
    alarm(60);
  }
  void TearDown() override {
    alarm(0);
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    seam::reset();
  }

  static void switch_on(bool on) {
    card_control dummy("Dummy");
    dummy.add_switch(kSwitch, 0, 2, {on, on});
    dummy.unlock(kSwitch);
  }

  void open() {
    const std::string config =
        "pcm.agc { type agc_alsa_plugin "
        "slave.pcm { type file slave.pcm { type hw card \"Dummy\" } file \"" +
        dir_.path("out.raw") +
        "\" format raw } "
        "control { name \"tovi agc enabled\" card \"Dummy\" } }";
    ASSERT_EQ(plugin_test::open_pcm(&pcm_, config, SND_PCM_STREAM_PLAYBACK), 0);
    plugin_test::stream_format format;
    format.period = kPeriod;
    format.buffer = kPeriods * kPeriod;
    ASSERT_EQ(plugin_test::set_hw_params(pcm_, format), 0);
  }

  // Writes `audio` a period at a time; the first failure's result, or 0.
  int write(const std::vector<char> &audio) {
    for (size_t offset = 0; offset < audio.size();
         offset += kPeriod * kFrameBytes) {
      const snd_pcm_sframes_t written =
          snd_pcm_writei(pcm_, audio.data() + offset, kPeriod);
      if (written < 0) return static_cast<int>(written);
      EXPECT_EQ(written, static_cast<snd_pcm_sframes_t>(kPeriod));
    }
    return 0;
  }

  plugin_test::scratch_dir dir_;
  snd_pcm_t *pcm_ = nullptr;
};

TEST_F(SwitchRecovery, StreamRecoversOnceTheElementIsBack) {
  const std::vector<char> audio =
      plugin_test::test_audio(16, kChannels, kRate, 3 * kPeriods * kPeriod);
  const auto part = [&](size_t n) {
    const size_t bytes = kPeriods * kPeriod * kFrameBytes;
    return std::vector<char>(audio.begin() + n * bytes,
                             audio.begin() + (n + 1) * bytes);
  };
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(write(part(0)), 0);

  card_control("Dummy").remove_all(kSwitch);
  const int failure = write(part(1));
  ASSERT_LT(failure, 0);
  // The element is still gone: recovery restarts the stream, whose next
  // period fails again.
  EXPECT_EQ(snd_pcm_recover(pcm_, failure, 1), 0);
  const int second_failure = write(part(1));
  ASSERT_LT(second_failure, 0);

  switch_on(false);
  EXPECT_EQ(snd_pcm_recover(pcm_, second_failure, 1), 0);
  ASSERT_EQ(write(part(2)), 0);
  ASSERT_EQ(snd_pcm_drain(pcm_), 0);
  snd_pcm_close(pcm_);
  pcm_ = nullptr;

  // Processed while the first element was on, passed unchanged once the new
  // one, off, was found.
  const std::vector<char> out = plugin_test::read_file(dir_.path("out.raw"));
  const std::vector<char> first =
      plugin_test::processed(part(0), 16, kChannels, kRate, kPeriod);
  const std::vector<char> last = part(2);
  ASSERT_GE(out.size(), first.size() + last.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), out.begin()));
  EXPECT_TRUE(std::equal(last.begin(), last.end(),
                         out.end() - static_cast<long>(last.size())));
  // One line for the run of failed reads.
  std::vector<seam::log_line> errors;
  for (const seam::log_line &line : seam::syslog_lines()) {
    if (line.priority == LOG_ERR) errors.push_back(line);
  }
  EXPECT_EQ(errors,
            (std::vector<seam::log_line>{
                {LOG_ERR, "Unable to read control handle tovi agc enabled: " +
                              std::string(snd_strerror(-ENOENT))}}));
}

}  // namespace
