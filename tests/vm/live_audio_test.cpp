// SPDX-License-Identifier: BSD-3-Clause
// Live audio through the built plugin with the ALSA clients users run:
// aplay and arecord on snd-aloop ("Loopback", whose playback device 0 feeds
// capture device 1 bit for bit), speaker-test on snd-dummy, amixer switching
// the plugin while the audio runs.  Every client is another process that
// finds the plugin through ALSA_CONFIG_PATH.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "card_control.h"
#include "live_stream.h"
#include "plugin_test_support.h"

namespace {

using live::kPeriodFrames;
using live::samples;

const char kSwitch[] = "tovi agc enabled";

// Playback through the plugin onto the loopback, capture through the plugin
// from it, and playback through the plugin onto the dummy card.
const char kConfig[] = R"(
pcm.agc_playback {
  type agc_alsa_plugin
  slave.pcm "hw:Loopback,0,0"
  control { name "tovi agc enabled" card "Loopback" }
}
pcm.agc_capture {
  type agc_alsa_plugin
  slave.pcm "hw:Loopback,1,0"
  control { name "tovi agc enabled" card "Loopback" }
}
pcm.agc_dummy {
  type agc_alsa_plugin
  slave.pcm "hw:Dummy"
  control { name "tovi agc enabled" card "Dummy" }
}
)";

std::string stream_options(size_t period_frames) {
  return " -q -t raw -f S16_LE -c " + std::to_string(live::kChannels) +
         " -r " + std::to_string(live::kRate) +
         " --period-size=" + std::to_string(period_frames) +
         " --buffer-size=" + std::to_string(live::kBufferFrames) + " ";
}

class LiveAudio : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new plugin_test::scratch_dir;
    const std::string config = plugin_test::with_plugin_type(kConfig);
    plugin_test::write_file(path("asound.conf"), config.data(), config.size());
    plugin_test::write_own_alsa_configuration(path("alsa.conf"));
    setenv("ALSA_CONFIG_PATH",
           (path("alsa.conf") + ":" + path("asound.conf")).c_str(), 1);
  }
  // The suites after this one in the program open the cards through the
  // machine's configuration again, not through files that are gone.
  static void TearDownTestSuite() {
    unsetenv("ALSA_CONFIG_PATH");
    delete dir_;
    dir_ = nullptr;
  }
  static std::string path(const std::string &file) { return dir_->path(file); }

  void SetUp() override {
    card_control("Loopback").remove_all(kSwitch);
    card_control("Dummy").remove_all(kSwitch);
  }

  static void switch_on_card(const std::string &card) {
    card_control control(card);
    control.add_switch(kSwitch, 0, 2, {true, true});
    control.unlock(kSwitch);
  }

  // Plays `audio` with aplay on `player` while arecord records `recorder`
  // (started first, so that nothing played is missed); `meanwhile` runs once
  // the playback runs.  Returns the recording.
  static samples play_and_record(const std::string &player,
                                 const std::string &recorder,
                                 const samples &audio,
                                 const std::function<void()> &meanwhile = {},
                                 size_t period_frames = kPeriodFrames) {
    const std::string played = path("played.raw");
    const std::string recorded = path("recorded.raw");
    live::write_raw(played, audio);
    const pid_t arecord =
        live::start("exec arecord -D " + recorder + stream_options(period_frames) +
                    recorded + " 2>" + recorded + ".log");
    EXPECT_TRUE(live::wait_until_running("Loopback/pcm1c/sub0"));
    const pid_t aplay =
        live::start("exec aplay -D " + player + stream_options(period_frames) + played);
    if (meanwhile) {
      EXPECT_TRUE(live::wait_until_running("Loopback/pcm0p/sub0"));
      meanwhile();
    }
    EXPECT_EQ(live::finish(aplay), 0);
    // aplay has drained: what it played is in the capture within a period.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(arecord, SIGINT);
    live::finish(arecord);
    // What arecord had to say besides the interrupted read that ends it
    // (an overrun, say).
    run_command("grep -v 'Interrupted system call' " + recorded + ".log >&2");
    return live::read_raw(recorded);
  }

  // Where played data that starts with `expected` begins in `recording`.
  static size_t start_in(const samples &recording, const samples &expected) {
    const size_t heard = live::first_sounding_frame(recording);
    const size_t lead = live::first_sounding_frame(expected);
    EXPECT_GE(heard, lead);
    EXPECT_LT(heard, live::frames(recording)) << "nothing was recorded";
    return heard - std::min(heard, lead);
  }

  static plugin_test::scratch_dir *dir_;
};

plugin_test::scratch_dir *LiveAudio::dir_ = nullptr;

// Played signals end with silence: snd-aloop can drop frames in the last
// period of a stream, and only the signal is compared.
constexpr size_t kTrailingPeriods = 16;

TEST_F(LiveAudio, SwitchOnProcessesTheWholePlaybackPeriodByPeriod) {
  switch_on_card("Loopback");
  const samples signal = live::test_audio(100);
  const samples played = live::with_silence(signal, kTrailingPeriods);
  const samples recording =
      play_and_record("agc_playback", "hw:Loopback,1,0", played);

  const samples expected =
      live::slice(live::processed(played), 0, live::frames(signal));
  EXPECT_EQ(live::first_difference(recording, start_in(recording, expected),
                                   expected),
            live::frames(expected));
}

TEST_F(LiveAudio, SwitchOffPassesThePlaybackUntouched) {
  const samples signal = live::test_audio(100);
  const samples recording = play_and_record(
      "agc_playback", "hw:Loopback,1,0",
      live::with_silence(signal, kTrailingPeriods));
  EXPECT_EQ(card_control("Loopback").find(kSwitch)->values,
            (std::vector<bool>{false, false}));
  EXPECT_EQ(live::first_difference(recording, start_in(recording, signal),
                                   signal),
            live::frames(signal));
}

// amixer turns the switch on in the middle of the stream: the untouched
// signal up to a period boundary, then the signal processed from fresh
// records, as if the stream began there.
TEST_F(LiveAudio, SwitchTurnedOnWhilePlayingTakesEffectAtAPeriodBoundary) {
  const size_t periods = 150;
  const samples signal = live::test_audio(periods);
  const samples played = live::with_silence(signal, kTrailingPeriods);
  const samples recording =
      play_and_record("agc_playback", "hw:Loopback,1,0", played, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(run_command("amixer -q -c Loopback cset "
                              "name='tovi agc enabled' on"),
                  0);
      });

  // The untouched signal runs on past the switch while the processed one
  // is silent too (the test audio has a silent quarter second), so the
  // boundary is sought back from where the recording departs from it.
  const size_t start = start_in(recording, signal);
  const size_t departs = live::first_difference(recording, start, signal);
  ASSERT_LT(departs, live::frames(signal)) << "the switch never took effect";
  const size_t quarter_second = live::kRate / 4 / kPeriodFrames + 2;
  size_t switched = departs / kPeriodFrames * kPeriodFrames;
  size_t rest = 0;
  for (size_t tried = 0;; ++tried, switched -= kPeriodFrames) {
    ASSERT_TRUE(switched > 0 && tried < quarter_second)
        << "no period boundary from which the recording is the processed "
           "signal, before frame "
        << departs;
    rest = live::frames(signal) - switched;
    const samples expected = live::slice(
        live::processed(live::slice(played, switched, live::frames(played))),
        0, rest);
    if (live::first_difference(recording, start + switched, expected) == rest)
      break;
  }

  const samples after = live::slice(recording, start + switched, rest);
  const auto loudest = std::max_element(
      after.begin(), after.end(),
      [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
  ASSERT_NE(loudest, after.end());
  EXPECT_LE(static_cast<uint32_t>(std::abs(*loudest)), live::clip_level());
}

// arecord through the plugin while plain aplay feeds the loopback.  A read
// takes whatever the card has captured, and snd-aloop moves its position
// one timer tick at a time (192 frames at 48 kHz with the kernel's 250 Hz
// tick), so a period of one tick is what makes every block the transfer is
// handed one period long.  The plugin processes the silence it captured
// before the playback began as well, so the reference starts with as many
// silent frames.
TEST_F(LiveAudio, CaptureThroughThePluginRecordsTheProcessedSignal) {
  constexpr size_t kTickFrames = live::kRate / 250;
  switch_on_card("Loopback");
  const samples signal = live::test_audio(100);
  const samples played = live::with_silence(signal, kTrailingPeriods);
  const samples recording = play_and_record("hw:Loopback,0,0", "agc_capture",
                                            played, {}, kTickFrames);

  const size_t heard = live::first_sounding_frame(recording);
  ASSERT_LT(heard, live::frames(recording)) << "nothing was recorded";
  // The first processed frames of the signal can round to silence.
  size_t best = 0;
  for (size_t lead = heard - std::min<size_t>(heard, 3); lead <= heard;
       ++lead) {
    samples input(lead * live::kChannels, 0);
    input.insert(input.end(), played.begin(), played.end());
    const samples expected =
        live::slice(live::processed(input, kTickFrames), 0,
                    lead + live::frames(signal));
    const size_t agreed = live::first_difference(recording, 0, expected);
    if (agreed == live::frames(expected)) return;
    best = std::max(best, agreed);
  }
  ADD_FAILURE() << "the recording departs from the processed signal at frame "
                << best << " at best, the signal starting at " << heard;
}

TEST_F(LiveAudio, SpeakerTestThroughThePluginOnTheDummyCard) {
  switch_on_card("Dummy");
  EXPECT_EQ(run_command("speaker-test -D agc_dummy -c 2 -r 48000 -F S16_LE "
                        "-t sine -l 1 -s 1 >/dev/null"),
            0);
}

}  // namespace
