// SPDX-License-Identifier: BSD-3-Clause
// The transfer callback over a switch element on a real card, the records
// built by the real init and load for a stream on "Loopback": another
// control client removes the element while the plugin holds it, which the
// kernel reports on the next read.
#include <errno.h>
#include <stdlib.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "card_control.h"
#include "common/plugin_name.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "plugin_control/plugin_control.h"
#include "plugin_test_support.h"

namespace {

const char kSwitch[] = "tovi agc enabled";
constexpr unsigned int kChannels = 2;
constexpr size_t kFrameBytes = kChannels * sizeof(int16_t);
constexpr size_t kBlock = 960;
// The destination is filled with this byte before the first transfer, so samples left unwritten
// would show up when the output is compared.
constexpr char kFill = 0x5a;

class SwitchTransfer : public testing::Test {
 protected:
  void SetUp() override {
    // Elements left by an earlier run go first, so the one amixer switches on in the test is the
    // one in place after the load below.
    card_control("Loopback").remove_all(kSwitch);
    ASSERT_EQ(snd_pcm_open(&pcm_, "hw:Loopback,0,0", SND_PCM_STREAM_PLAYBACK,
                           SND_PCM_NONBLOCK),
              0);
    ASSERT_EQ(plugin_test::set_hw_params(pcm_, {}), 0);
    // calloc leaves the fields that are not set below at zero or null.
    ext_ = static_cast<snd_pcm_extplug_t *>(calloc(1, sizeof *ext_));
    ext_->name = AGC_PLUGIN_NAME;
    ext_->pcm = pcm_;
    ext_->stream = SND_PCM_STREAM_PLAYBACK;
    ext_->format = SND_PCM_FORMAT_S16_LE;
    ext_->rate = 48000;
    ext_->channels = kChannels;
    ext_->private_data = pcm_agc_alsa_plugin_new_private_data();
    ASSERT_EQ(pcm_agc_alsa_plugin_init(ext_), 0);

    // The block names no card; the element is expected on Loopback, the card of pcm_, where the
    // test's amixer call looks for it.
    snd_config_t *root = config_from_text("control { name \"tovi agc enabled\" }");
    snd_config_t **configs = plugin_control_new_config_list();
    configs = plugin_control_add_config(configs, config_node(root, "control"));
    // The tree goes before the load reads the list, so the list entries must not depend on root's
    // nodes.
    snd_config_delete(root);
    private_data *data = static_cast<private_data *>(ext_->private_data);
    ASSERT_EQ(plugin_control_load_user_controls(configs, pcm_,
                                                &data->user_controls),
              0);
    plugin_control_free_config_list(configs);
    // The test compares the whole log, so whatever setup left there has to be gone first.
    seam::reset();
  }
  void TearDown() override {
    // The plugin closes before the PCM because ext_ still refers to pcm_.
    EXPECT_EQ(pcm_agc_alsa_plugin_close(ext_), 0);
    snd_pcm_close(pcm_);
    seam::reset();
  }

  // One interleaved block from `src` into `dst`, both whole buffers.
  snd_pcm_sframes_t transfer(std::vector<char> *dst, std::vector<char> *src) {
    // Offsets and steps are in bits: two 16-bit channels share a 32-bit frame, so channel 1 of
    // frame 3 starts at bit 16 + 3 * 32 = 112, byte 14.
    const snd_pcm_channel_area_t src_areas[] = {{src->data(), 0, 32},
                                                {src->data(), 16, 32}};
    const snd_pcm_channel_area_t dst_areas[] = {{dst->data(), 0, 32},
                                                {dst->data(), 16, 32}};
    return pcm_agc_alsa_plugin_transfer(ext_, dst_areas, 0, src_areas, 0,
                                        src->size() / kFrameBytes);
  }

  snd_pcm_t *pcm_ = nullptr;
  snd_pcm_extplug_t *ext_ = nullptr;
};

// The failed read is the block's result, and neither buffer changes: the
// destination still holds the block before.
TEST_F(SwitchTransfer, ElementRemovedByAnotherClientFailsTheBlockAndTouchesNothing) {
  const std::vector<char> audio =
      plugin_test::test_audio(16, kChannels, 48000, 2 * kBlock);
  // Block n is 960 * 4 = 3840 bytes long, so block 1 starts at byte 3840.
  const auto block = [&](size_t n) {
    return std::vector<char>(audio.begin() + n * kBlock * kFrameBytes,
                             audio.begin() + (n + 1) * kBlock * kFrameBytes);
  };
  // The switch has to be on, since the first output is compared with processed samples.
  ASSERT_EQ(run_command("amixer -q -c Loopback cset name='tovi agc enabled' on"),
            0);
  std::vector<char> src = block(0);
  std::vector<char> dst(src.size(), kFill);
  ASSERT_EQ(transfer(&dst, &src), static_cast<snd_pcm_sframes_t>(kBlock));
  const std::vector<char> first_output = dst;
  EXPECT_EQ(first_output,
            plugin_test::processed(block(0), 16, kChannels, 48000, kBlock));

  // dst is not refilled after this, so a write by the failing transfer would show up against
  // first_output.
  card_control("Loopback").remove_all(kSwitch);
  src = block(1);
  EXPECT_EQ(transfer(&dst, &src), -ENOENT);
  // Compared with a fresh copy of the block, which would reveal processing done in place in the
  // source.
  EXPECT_EQ(src, block(1));
  EXPECT_EQ(dst, first_output);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<seam::log_line>{
                {LOG_ERR, "Unable to read control handle tovi agc enabled: " +
                              std::string(snd_strerror(-ENOENT))}}));
}

}  // namespace
