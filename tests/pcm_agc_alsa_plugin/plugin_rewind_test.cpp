// Rewinds as the transfer sees them: blocks written into a slave's ring
// buffer at the offsets alsa-lib hands over, then a block that starts
// behind where the last one ended, as after snd_pcm_rewind.  What the
// plugin writes from the rewound position on must be what a stream that
// never had the discarded frames gives: the signal core over the blocks
// cut at that position, followed by the blocks written again.
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "alsa_seam.h"
#include "common/plugin_name.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "playback_handle.h"
#include "plugin_test_support.h"
#include "private_data_storage.h"

namespace {

using plugin_test::processed_in_blocks;
using plugin_test::stream_format;
using plugin_test::test_audio;

constexpr snd_pcm_uframes_t kBufferFrames = 6000;

struct rewind_case {
  const char *name;
  stream_format format;
  std::vector<size_t> blocks;        // written first
  long back;                         // frames rewound (negative: forward)
  std::vector<size_t> blocks_after;  // written at the new position
};

class PluginRewind : public testing::TestWithParam<rewind_case> {
 protected:
  void SetUp() override {
    seam::reset();
    const stream_format &format = GetParam().format;
    ASSERT_EQ(snd_pcm_open(&pcm_, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
    ASSERT_EQ(plugin_test::set_hw_params(pcm_, format), 0);
    ext_ = plugin_test::new_playback_handle(pcm_, format);
    // What hw_params notes, and the prepare that follows.
    storage_of(static_cast<private_data *>(ext_->private_data))
        ->buffer_frames = kBufferFrames;
    ASSERT_EQ(pcm_agc_alsa_plugin_init(ext_), 0);
  }
  void TearDown() override {
    EXPECT_EQ(pcm_agc_alsa_plugin_close(ext_), 0);
    snd_pcm_close(pcm_);
    seam::reset();
  }

  // Writes `frames` frames of `input` from `first` at stream position
  // `position` into the ring, noting the size of each transfer in `parts`.
  void write(const std::vector<char> &input, size_t first, size_t frames,
             uint64_t position, std::vector<size_t> *parts) {
    snd_pcm_channel_area_t src{}, dst{};
    std::vector<char> block(input.begin() + first * frame_bytes_,
                            input.begin() + (first + frames) * frame_bytes_);
    src.addr = block.data();
    src.step = static_cast<unsigned int>(frame_bytes_ * 8);
    dst.addr = ring_.data();
    dst.step = src.step;
    std::vector<snd_pcm_channel_area_t> src_areas(channels_, src),
        dst_areas(channels_, dst);
    for (unsigned int c = 0; c < channels_; ++c) {
      src_areas[c].first = dst_areas[c].first =
          c * static_cast<unsigned int>(frame_bytes_ * 8 / channels_);
    }
    // A block that wraps around the ring goes in two transfers, as
    // alsa-lib cuts it.
    while (frames > 0) {
      const size_t offset = position % kBufferFrames;
      const size_t part = std::min<size_t>(frames, kBufferFrames - offset);
      ASSERT_EQ(pcm_agc_alsa_plugin_transfer(
                    ext_, dst_areas.data(), offset, src_areas.data(),
                    0, part),
                static_cast<snd_pcm_sframes_t>(part));
      parts->push_back(part);
      // The source areas start at the block's next frame.
      for (auto &area : src_areas) {
        area.addr = static_cast<char *>(area.addr) + part * frame_bytes_;
      }
      frames -= part;
      position += part;
    }
  }

  snd_pcm_t *pcm_ = nullptr;
  snd_pcm_extplug_t *ext_ = nullptr;
  unsigned int channels_ = 0;
  size_t frame_bytes_ = 0;
  std::vector<char> ring_;
};

TEST_P(PluginRewind, WritesAgainAsIfTheDiscardedFramesNeverWere) {
  const rewind_case &c = GetParam();
  channels_ = c.format.channels;
  const unsigned int bits =
      static_cast<unsigned int>(snd_pcm_format_width(c.format.format));
  frame_bytes_ = channels_ * bits / 8;
  ring_.assign(kBufferFrames * frame_bytes_, 0);

  const size_t written =
      std::accumulate(c.blocks.begin(), c.blocks.end(), size_t{0});
  const size_t rewritten =
      std::accumulate(c.blocks_after.begin(), c.blocks_after.end(), size_t{0});
  const size_t resume = static_cast<size_t>(static_cast<long>(written) - c.back);
  // Different audio after the rewind than before it, as a mixer that has
  // a new stream to add writes.
  const std::vector<char> first =
      test_audio(bits, channels_, c.format.rate, written);
  std::vector<char> second =
      test_audio(bits, channels_, c.format.rate, resume + rewritten);
  std::reverse(second.begin(), second.end());
  second.resize(rewritten * frame_bytes_);

  const uint64_t start = 1234;  // a slave whose ring does not start at 0
  std::vector<size_t> parts, parts_after;
  size_t done = 0;
  for (size_t block : c.blocks) {
    write(first, done, block, start + done, &parts);
    done += block;
  }
  done = 0;
  for (size_t block : c.blocks_after) {
    write(second, done, block, start + resume + done, &parts_after);
    done += block;
  }

  // The stream as it should have been.  A forward skips frames the
  // plugin never saw, so its state runs on as if they did not exist.
  std::vector<char> stream(first.begin(),
                           first.begin() +
                               std::min(resume, written) * frame_bytes_);
  std::vector<size_t> blocks;
  size_t kept = 0;
  for (size_t block : parts) {
    const size_t part = std::min(block, std::min(resume, written) - kept);
    if (part == 0) break;
    blocks.push_back(part);
    kept += part;
  }
  stream.insert(stream.end(), second.begin(), second.end());
  blocks.insert(blocks.end(), parts_after.begin(), parts_after.end());
  const std::vector<char> expected =
      processed_in_blocks(stream, bits, channels_, c.format.rate, blocks);

  std::vector<char> got(rewritten * frame_bytes_);
  for (size_t frame = 0; frame < rewritten; ++frame) {
    const size_t slot = (start + resume + frame) % kBufferFrames;
    memcpy(got.data() + frame * frame_bytes_,
           ring_.data() + slot * frame_bytes_, frame_bytes_);
  }
  const std::vector<char> expected_after(
      expected.begin() + static_cast<long>(kept * frame_bytes_),
      expected.end());
  EXPECT_TRUE(got == expected_after)
      << "the frames written after the " << c.name << " differ";
}

const stream_format kStereo16{SND_PCM_FORMAT_S16_LE, 2, 48000,
                              SND_PCM_ACCESS_RW_INTERLEAVED, 960, 3840};
const stream_format kMono32{SND_PCM_FORMAT_S32_LE, 1, 16000,
                            SND_PCM_ACCESS_RW_INTERLEAVED, 320, 1280};
const stream_format kSix16{SND_PCM_FORMAT_S16_LE, 6, 44100,
                           SND_PCM_ACCESS_RW_INTERLEAVED, 441, 1764};

INSTANTIATE_TEST_SUITE_P(
    Streams, PluginRewind,
    testing::Values(
        // To a block's start, and into the middle of a window.
        rewind_case{"rewind to a block start", kStereo16,
                    {1024, 1024, 1024, 1024}, 1024, {1024, 1024}},
        rewind_case{"rewind into a window", kStereo16,
                    {1000, 1000, 1000}, 1717, {333, 2000}},
        rewind_case{"rewind of 97 ms", kStereo16,
                    {2400, 2400, 2400}, 4656, {4656, 480}},
        rewind_case{"rewind across the ring's end", kMono32,
                    {2000, 2000, 2000, 700}, 1500, {100, 2000}},
        rewind_case{"rewind in one-frame blocks", kSix16,
                    {441, 1, 1, 1, 441}, 3, {5, 441}},
        rewind_case{"forward", kStereo16, {1024, 1024}, -512, {1024}},
        rewind_case{"block after block", kMono32, {1000, 1000}, 0, {500}}),
    [](const testing::TestParamInfo<rewind_case> &param_info) {
      std::string name = param_info.param.name;
      std::replace_if(
          name.begin(), name.end(),
          [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
          '_');
      return name;
    });

}  // namespace
