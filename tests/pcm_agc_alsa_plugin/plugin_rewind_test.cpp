// SPDX-License-Identifier: BSD-3-Clause
// Rewinds as the transfer sees them: blocks written into a slave's ring
// buffer at the offsets alsa-lib hands over, then blocks that start behind
// where the last one ended, as after snd_pcm_rewind.  What the plugin
// writes from the rewound position on must be what a stream that never had
// the discarded frames gives: the signal core over the blocks cut at that
// position, followed by the blocks written again.  A rewind further back
// than the windows the history keeps is not undone: the stream then runs
// on from its state, as after a forward.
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
#include "rewind_model.h"
#include "support/case_name.h"

namespace {

using plugin_test::processed_in_blocks;
using plugin_test::stream_format;
using plugin_test::test_audio;

// Blocks written one after the other, starting `back` frames behind where
// the last segment ended (negative: forward).
struct segment {
  long back;
  std::vector<size_t> blocks;
  bool undone = true;    // whether the rewind is undone
  bool prepare = false;  // whether a prepare comes first
};

struct rewind_case {
  const char *name;
  stream_format format;
  std::vector<segment> segments;
  uint32_t rewind_windows = agc::chain::kRewindWindows;
  snd_pcm_uframes_t buffer_frames = 6000;
  friend void PrintTo(const rewind_case &c, std::ostream *out) {
    *out << c.name;
  }
};

// The stream as the plugin should have processed it: the frames of every
// block it kept, in the blocks it was given.
struct stream_model {
  std::vector<char> frames;
  std::vector<size_t> blocks;

  void cut(size_t frame_count, size_t frame_bytes) {
    rewind_test::cut_blocks(frames, blocks, frame_count, frame_bytes);
  }
};

class PluginRewind : public testing::TestWithParam<rewind_case> {
 protected:
  void SetUp() override {
    seam::reset();
    const rewind_case &c = GetParam();
    ASSERT_EQ(snd_pcm_open(&pcm_, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
    ASSERT_EQ(plugin_test::set_hw_params(pcm_, c.format), 0);
    ext_ = plugin_test::new_playback_handle(pcm_, c.format);
    // What the open takes from the PCM block and hw_params notes, and the
    // prepare that follows.
    private_data_storage *storage =
        storage_of(static_cast<private_data *>(ext_->private_data));
    storage->parameters.rewind_windows = c.rewind_windows;
    storage->buffer_frames = c.buffer_frames;
    ASSERT_EQ(pcm_agc_alsa_plugin_init(ext_), 0);
  }
  void TearDown() override {
    EXPECT_EQ(pcm_agc_alsa_plugin_close(ext_), 0);
    snd_pcm_close(pcm_);
    seam::reset();
  }

  // Writes `input` at stream position `position` into the ring, noting the
  // size of each transfer in `parts`.
  void write(const std::vector<char> &input, uint64_t position,
             std::vector<size_t> *parts) {
    const snd_pcm_uframes_t ring_frames = GetParam().buffer_frames;
    snd_pcm_channel_area_t src{}, dst{};
    std::vector<char> block(input);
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
    size_t frames = input.size() / frame_bytes_;
    while (frames > 0) {
      const size_t offset = position % ring_frames;
      const size_t part = std::min<size_t>(frames, ring_frames - offset);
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

  // The `frames` frames of the ring from stream position `position` on.
  std::vector<char> ring_frames(uint64_t position, size_t frames) const {
    std::vector<char> got(frames * frame_bytes_);
    for (size_t frame = 0; frame < frames; ++frame) {
      const size_t slot = (position + frame) % GetParam().buffer_frames;
      memcpy(got.data() + frame * frame_bytes_,
             ring_.data() + slot * frame_bytes_, frame_bytes_);
    }
    return got;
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
  ring_.assign(c.buffer_frames * frame_bytes_, 0);

  stream_model model;
  uint64_t position = 1234;  // a slave whose ring does not start at 0
  for (size_t n = 0; n < c.segments.size(); ++n) {
    const segment &s = c.segments[n];
    if (s.prepare) {
      ASSERT_EQ(pcm_agc_alsa_plugin_init(ext_), 0);
    }
    position -= s.back;
    if (s.back > 0 && s.undone) {
      model.cut(model.frames.size() / frame_bytes_ - s.back, frame_bytes_);
    }
    // Different audio after a rewind than before it, as a mixer that has
    // a new stream to add writes.
    const size_t frames =
        std::accumulate(s.blocks.begin(), s.blocks.end(), size_t{0});
    const size_t start = model.frames.size() / frame_bytes_;
    std::vector<char> audio =
        test_audio(bits, channels_, c.format.rate, start + frames);
    if (n % 2 == 1) std::reverse(audio.begin(), audio.end());
    audio.erase(audio.begin(), audio.end() - frames * frame_bytes_);

    std::vector<size_t> parts;
    size_t done = 0;
    for (size_t block : s.blocks) {
      write({audio.begin() + done * frame_bytes_,
             audio.begin() + (done + block) * frame_bytes_},
            position + done, &parts);
      done += block;
    }
    model.frames.insert(model.frames.end(), audio.begin(), audio.end());
    model.blocks.insert(model.blocks.end(), parts.begin(), parts.end());

    const std::vector<char> expected = processed_in_blocks(
        model.frames, bits, channels_, c.format.rate, model.blocks);
    // Those still in the ring.
    const size_t in_ring = std::min<size_t>(frames, c.buffer_frames);
    const std::vector<char> expected_written(
        expected.end() - in_ring * frame_bytes_, expected.end());
    EXPECT_TRUE(ring_frames(position + frames - in_ring, in_ring) ==
                expected_written)
        << "the frames written in segment " << n << " differ";
    position += frames;
  }
}

const stream_format kStereo16{SND_PCM_FORMAT_S16_LE, 2, 48000,
                              SND_PCM_ACCESS_RW_INTERLEAVED, 960, 3840};
const stream_format kMono32{SND_PCM_FORMAT_S32_LE, 1, 16000,
                            SND_PCM_ACCESS_RW_INTERLEAVED, 320, 1280};
const stream_format kSix16{SND_PCM_FORMAT_S16_LE, 6, 44100,
                           SND_PCM_ACCESS_RW_INTERLEAVED, 441, 1764};

std::vector<size_t> repeated(size_t block, size_t count) {
  return std::vector<size_t>(count, block);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PluginRewind,
    testing::Values(
        // To a block's start, and into the middle of a window.
        rewind_case{"rewind to a block start", kStereo16,
                    {{0, {1024, 1024, 1024, 1024}}, {1024, {1024, 1024}}}},
        rewind_case{"rewind into a window", kStereo16,
                    {{0, {1000, 1000, 1000}}, {1717, {333, 2000}}}},
        rewind_case{"rewind of 97 ms", kStereo16,
                    {{0, {2400, 2400, 2400}}, {4656, {4656, 480}}}},
        rewind_case{"rewind across the ring's end", kMono32,
                    {{0, {2000, 2000, 2000, 700}}, {1500, {100, 2000}}}},
        rewind_case{"rewind in one-frame blocks", kSix16,
                    {{0, {441, 1, 1, 1, 441}}, {3, {5, 441}}}},
        rewind_case{"forward", kStereo16,
                    {{0, {1024, 1024}}, {-512, {1024}}}},
        rewind_case{"block after block", kMono32,
                    {{0, {1000, 1000}}, {0, {500}}}},
        // The level histories of the kept windows: full ones, one cut
        // short by the sudden rise 0.75 s in, the oldest kept window
        // restored after more than a second, and a rewind into the window
        // that the last one cut.
        rewind_case{"rewind to the oldest kept window", kStereo16,
                    {{0, repeated(480, 120)}, {15360, {700, 480}}},
                    agc::chain::kRewindWindows, 96000},
        rewind_case{"rewinds across the sudden rise", kStereo16,
                    {{0, repeated(1000, 40)},
                     {3000, {1000, 1000}},
                     {2500, {480}},
                     {100, {100, 960}}},
                    agc::chain::kRewindWindows, 48000},
        // After a prepare the history starts again from a level history
        // that the stream carried over.
        rewind_case{"rewind to the first window after a prepare", kStereo16,
                    {{0, repeated(960, 12)},
                     {0, {960, 960}, true, true},
                     {1500, {480, 480}}}},
        // A history of fewer windows: a rewind within them, one to the
        // start of the oldest, and one beyond them, which is not undone.
        rewind_case{"rewind within four windows", kStereo16,
                    {{0, repeated(480, 10)}, {1500, {480, 480}}}, 4, 48000},
        rewind_case{"rewind to the oldest of four windows", kStereo16,
                    {{0, repeated(480, 10)},
                     {1920, {480, 480}},
                     {700, {480}}},
                    4, 48000},
        rewind_case{"rewind beyond four windows", kStereo16,
                    {{0, repeated(480, 10)}, {2000, {480}, false}}, 4, 48000},
        rewind_case{"rewind in one window", kMono32,
                    {{0, {160, 100}}, {50, {160}}, {200, {160}, false}}, 1},
        rewind_case{"rewind without a history", kStereo16,
                    {{0, {1000, 1000}}, {700, {1000}, false}}, 0}),
    agc_test::printed_case_name());

}  // namespace
