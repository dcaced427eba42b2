// SPDX-License-Identifier: BSD-3-Clause
// A PCM of the built plugin's type on "Dummy", opened, played and closed
// many times over, with its switch element absent and present.  The binary
// is linked with LeakSanitizer, which fails it at exit if any of these
// instances left memory behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_control.h"
#include "plugin_test_support.h"

namespace {

using plugin_test::open_descriptors;

const char kSwitch[] = "tovi agc enabled";
constexpr int kInstances = 20;

const char kConfig[] = R"(
pcm.agc {
  type agc_alsa_plugin
  slave.pcm { type hw card "Dummy" }
  control { name "tovi agc enabled" }
}
)";

// One instance's whole life: open, init, a period played, close.
void play_one_period() {
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(plugin_test::open_pcm(&pcm, kConfig, SND_PCM_STREAM_PLAYBACK), 0);
  const plugin_test::stream_format format;
  EXPECT_EQ(plugin_test::set_hw_params(pcm, format), 0);
  const std::vector<char> audio = plugin_test::test_audio(
      16, format.channels, format.rate, format.period);
  EXPECT_EQ(snd_pcm_writei(pcm, audio.data(), format.period),
            static_cast<snd_pcm_sframes_t>(format.period));
  EXPECT_EQ(snd_pcm_close(pcm), 0);
}

// Absent at every open, the element is created afresh, switched off, in the
// place of the one removed; present, it is reused with the value a mixer
// client gave it.  Either way the card ends with one element more than it
// had without it, and the process holds no more descriptors than before.
TEST(PluginReopen, ManyInstancesLeaveOneElementAndNothingElseBehind) {
  card_control("Dummy").remove_all(kSwitch);
  const unsigned int elements = card_control("Dummy").element_count();
  play_one_period();  // alsa-lib's own first-use descriptors
  card_control("Dummy").remove_all(kSwitch);
  const int descriptors = open_descriptors();

  for (int n = 0; n < kInstances; ++n) {
    card_control("Dummy").remove_all(kSwitch);
    play_one_period();
    const auto created = card_control("Dummy").find(kSwitch);
    ASSERT_TRUE(created) << "instance " << n;
    EXPECT_EQ(created->values, (std::vector<bool>{false, false}));
  }
  EXPECT_EQ(card_control("Dummy").element_count(), elements + 1);

  ASSERT_EQ(run_command("amixer -q -c Dummy cset name='tovi agc enabled' on,off"),
            0);
  for (int n = 0; n < kInstances; ++n) play_one_period();
  EXPECT_EQ(card_control("Dummy").element_count(), elements + 1);
  EXPECT_EQ(card_control("Dummy").find(kSwitch)->values,
            (std::vector<bool>{true, false}));
  EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace
