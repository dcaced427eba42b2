// SPDX-License-Identifier: BSD-3-Clause
// The transfer callback called the way alsa-lib calls it, on channel areas
// laid out by the test: one interleaved buffer, one buffer per channel, or
// the channels of a wider frame, the source and the destination alike or
// not, with and without a rewind history.  The records come from the real
// init over a null PCM; the switch is a record of the kind the load leaves,
// read through the seam since this machine has no card.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "allocation_seam.h"
#include "alsa_seam.h"
#include "common/plugin_name.h"
#include "random_seed.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "plugin_control/plugin_control_unexported.h"
#include "playback_handle.h"
#include "plugin_test_support.h"
#include "private_data_storage.h"
#include "support/case_name.h"

namespace {

using plugin_test::processed_in_blocks;
using plugin_test::stream_format;
using plugin_test::test_audio;
using seam::log_line;

enum class layout { interleaved, one_buffer_per_channel, wider_frame };

// Guard samples around every buffer, which no transfer may touch.
constexpr size_t kGuard = 8;
constexpr char kFill = 0x5a;

// Storage for `frames` frames in the given layout, filled with kFill, and
// the channel areas alsa-lib would pass for it.
class area_buffer {
 public:
  area_buffer(layout kind, unsigned int channels, unsigned int sample_bytes,
              size_t frames)
      : channels_(channels), sample_bytes_(sample_bytes) {
    const unsigned int bits = sample_bytes * 8;
    if (kind == layout::one_buffer_per_channel) {
      const size_t channel_bytes = (frames + 2 * kGuard) * sample_bytes;
      storage_.assign(channels * channel_bytes, kFill);
      for (unsigned int c = 0; c < channels; ++c) {
        areas_.push_back({storage_.data() + c * channel_bytes +
                              kGuard * sample_bytes,
                          0, bits});
      }
      return;
    }
    // A wider frame has one sample more than the stream's channels, which
    // belongs to no area.
    const unsigned int samples_per_frame =
        kind == layout::wider_frame ? channels + 1 : channels;
    storage_.assign((frames * samples_per_frame + 2 * kGuard) * sample_bytes,
                    kFill);
    for (unsigned int c = 0; c < channels; ++c) {
      areas_.push_back({storage_.data() + kGuard * sample_bytes, c * bits,
                        samples_per_frame * bits});
    }
  }

  // A copy has areas of its own, at the same places in its storage.
  area_buffer(const area_buffer &other)
      : channels_(other.channels_),
        sample_bytes_(other.sample_bytes_),
        storage_(other.storage_),
        areas_(other.areas_) {
    for (snd_pcm_channel_area_t &area : areas_) {
      area.addr = storage_.data() + (static_cast<const char *>(area.addr) -
                                     other.storage_.data());
    }
  }
  area_buffer &operator=(const area_buffer &) = delete;

  const snd_pcm_channel_area_t *areas() const { return areas_.data(); }

  // Areas that reach this storage only at frame `frame`: each base address
  // moved back by `frame` steps.
  std::vector<snd_pcm_channel_area_t> areas_reached_at(size_t frame) const {
    std::vector<snd_pcm_channel_area_t> moved = areas_;
    for (snd_pcm_channel_area_t &area : moved) {
      area.addr = static_cast<char *>(area.addr) - frame * area.step / 8;
    }
    return moved;
  }
  const std::vector<char> &storage() const { return storage_; }

  // Writes interleaved frames from `first_frame` on.
  void put(size_t first_frame, const std::vector<char> &frames) {
    for_each_sample(first_frame, frames.size() / frame_bytes(),
                    [&](char *sample, size_t index) {
                      memcpy(sample, &frames[index], sample_bytes_);
                    });
  }
  std::vector<char> get(size_t first_frame, size_t count) const {
    std::vector<char> frames(count * frame_bytes());
    const_cast<area_buffer *>(this)->for_each_sample(
        first_frame, count, [&](char *sample, size_t index) {
          memcpy(&frames[index], sample, sample_bytes_);
        });
    return frames;
  }

 private:
  size_t frame_bytes() const { return channels_ * sample_bytes_; }

  template <typename Visit>
  void for_each_sample(size_t first_frame, size_t count, Visit visit) {
    for (size_t frame = 0; frame < count; ++frame) {
      for (unsigned int c = 0; c < channels_; ++c) {
        const snd_pcm_channel_area_t &area = areas_[c];
        char *sample = static_cast<char *>(area.addr) +
                       (area.first + (first_frame + frame) * area.step) / 8;
        visit(sample, (frame * channels_ + c) * sample_bytes_);
      }
    }
  }

  unsigned int channels_;
  unsigned int sample_bytes_;
  std::vector<char> storage_;
  std::vector<snd_pcm_channel_area_t> areas_;
};

// Index of the first byte where two blocks differ, for failure messages.
std::string first_difference(const std::vector<char> &a,
                             const std::vector<char> &b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "first difference at byte " + std::to_string(i) + " of " +
         std::to_string(a.size()) + " and " + std::to_string(b.size());
}

#define EXPECT_SAME_BYTES(actual, expected) \
  EXPECT_TRUE((actual) == (expected)) << first_difference(actual, expected)

// S32_LE bytes as 24-bit samples of `sample_bytes` (3: S24_3LE, 4: S24_LE),
// their top 24 bits.  An S24_LE word's top byte is what the stream's
// writer put there: on the way in the dropped low byte, neither zero nor
// the sign throughout, which the plugin must ignore; on the way out the
// sign extension.
std::vector<char> as_24_bit(const std::vector<char> &s32,
                            unsigned int sample_bytes, bool written_by_plugin) {
  const size_t count = s32.size() / 4;
  std::vector<char> bytes(count * sample_bytes);
  for (size_t i = 0; i < count; ++i) {
    memcpy(&bytes[i * sample_bytes], &s32[i * 4 + 1], 3);
    if (sample_bytes == 4) {
      const bool negative =
          (static_cast<unsigned char>(s32[i * 4 + 3]) & 0x80) != 0;
      bytes[i * 4 + 3] = written_by_plugin
                             ? static_cast<char>(negative ? 0xFF : 0x00)
                             : s32[i * 4];
    }
  }
  return bytes;
}

// 24-bit samples as the S32_LE samples the plugin processes them as.
std::vector<char> as_32_bit(const std::vector<char> &s24,
                            unsigned int sample_bytes) {
  const size_t count = s24.size() / sample_bytes;
  std::vector<char> bytes(count * 4, 0);
  for (size_t i = 0; i < count; ++i) {
    memcpy(&bytes[i * 4 + 1], &s24[i * sample_bytes], 3);
  }
  return bytes;
}

struct transfer_case {
  stream_format format;
  layout kind;                        // of the destination
  std::optional<layout> source_kind = std::nullopt;  // else the destination's
  uint32_t rewind_windows = agc::chain::kRewindWindows;
  layout source() const { return source_kind.value_or(kind); }
  friend void PrintTo(const transfer_case &c, std::ostream *out) {
    static const char *const kinds[] = {"interleaved", "per channel",
                                        "wider frame"};
    *out << snd_pcm_format_name(c.format.format) << " x" << c.format.channels
         << " " << c.format.rate << " " << kinds[static_cast<int>(c.kind)];
    if (c.source_kind) {
      *out << " from " << kinds[static_cast<int>(c.source())];
    }
    *out << ", " << c.rewind_windows << " rewind windows";
  }
};

class PluginTransfer : public testing::TestWithParam<transfer_case> {
 protected:
  void SetUp() override {
    seam::reset();
    const stream_format &format = GetParam().format;
    ASSERT_EQ(snd_pcm_open(&pcm_, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
    ASSERT_EQ(plugin_test::set_hw_params(pcm_, format), 0);
    ext_ = plugin_test::new_playback_handle(pcm_, format);
    storage_of(data())->parameters.rewind_windows = GetParam().rewind_windows;
    ASSERT_EQ(pcm_agc_alsa_plugin_init(ext_), 0);
    add_element(PLUGIN_CONTROL_SWITCH_NAME);
    seam::reset();
  }
  void TearDown() override {
    EXPECT_EQ(pcm_agc_alsa_plugin_close(ext_), 0);
    snd_pcm_close(pcm_);
    seam::reset();
  }

  // A record as the load leaves it for an element of this name.
  void add_element(const char *name) {
    user_control *control = plugin_control_new_user_control();
    snd_ctl_elem_id_malloc(&control->id);
    snd_ctl_elem_info_malloc(&control->info);
    snd_ctl_elem_value_malloc(&control->value);
    snd_ctl_elem_id_set_name(control->id, name);
    snd_ctl_elem_info_set_id(control->info, control->id);
    snd_ctl_elem_value_set_id(control->value, control->id);
    plugin_control_add_user_control(&data()->user_controls, control);
  }

  private_data *data() {
    return static_cast<private_data *>(ext_->private_data);
  }
  // The samples' width in the processing: 24-bit ones are processed as
  // 32-bit ones.
  unsigned int bits() const {
    return GetParam().format.format == SND_PCM_FORMAT_S16_LE ? 16 : 32;
  }
  bool twenty_four_bit() const {
    return snd_pcm_format_width(GetParam().format.format) == 24;
  }
  unsigned int sample_bytes() const {
    return static_cast<unsigned int>(
               snd_pcm_format_physical_width(GetParam().format.format)) /
           8;
  }
  unsigned int channels() const { return GetParam().format.channels; }
  size_t frame_bytes() const { return channels() * sample_bytes(); }
  area_buffer destination_buffer(size_t frames) const {
    return area_buffer(GetParam().kind, channels(), sample_bytes(), frames);
  }
  area_buffer source_buffer(size_t frames) const {
    return area_buffer(GetParam().source(), channels(), sample_bytes(),
                       frames);
  }
  // S16_LE or S32_LE bytes in the stream's format.
  std::vector<char> in_stream_format(const std::vector<char> &samples,
                                     bool written_by_plugin) const {
    return twenty_four_bit()
               ? as_24_bit(samples, sample_bytes(), written_by_plugin)
               : samples;
  }
  std::vector<char> audio(size_t frames) const {
    return in_stream_format(
        test_audio(bits(), channels(), GetParam().format.rate, frames), false);
  }
  // Whatever the layouts and the history, the windows are those of the
  // blocks.
  std::vector<char> processed(const std::vector<char> &input,
                              const std::vector<size_t> &blocks) {
    if (!twenty_four_bit()) {
      return processed_in_blocks(input, bits(), channels(),
                                 GetParam().format.rate, blocks);
    }
    return as_24_bit(processed_in_blocks(as_32_bit(input, sample_bytes()), 32,
                                         channels(), GetParam().format.rate,
                                         blocks),
                     sample_bytes(), true);
  }
  std::vector<char> slice(const std::vector<char> &all, size_t first_frame,
                          size_t frames) const {
    const auto begin = all.begin() + first_frame * frame_bytes();
    return {begin, begin + frames * frame_bytes()};
  }

  // One transfer of `block` frames of `input` from `first_frame` on, at
  // offsets into both buffers.  Returns its result; `dst` and `src` keep
  // the buffers for the caller to look at.
  snd_pcm_sframes_t transfer(const std::vector<char> &input,
                             size_t first_frame, size_t block,
                             area_buffer *dst, area_buffer *src) {
    src->put(kSrcOffset, slice(input, first_frame, block));
    return pcm_agc_alsa_plugin_transfer(ext_, dst->areas(), kDstOffset,
                                        src->areas(), kSrcOffset, block);
  }

  static constexpr size_t kSrcOffset = 3;
  static constexpr size_t kDstOffset = 5;
  snd_pcm_t *pcm_ = nullptr;
  snd_pcm_extplug_t *ext_ = nullptr;
};

// Blocks that end inside analysis windows and span several, as alsa-lib's
// transfers may; the output is that of the signal core given the same
// blocks.  Nothing outside the destination frames changes, and the source
// (the application's buffer on playback) keeps its samples.
TEST_P(PluginTransfer, SwitchOnProcessesEveryBlockAsTheSignalCoreDoes) {
  const std::vector<size_t> blocks = {1000, 37, 2000, 480, 1};
  size_t total = 0;
  for (size_t block : blocks) total += block;
  const std::vector<char> input = audio(total);
  const std::vector<char> expected = processed(input, blocks);
  seam::set_switch_reads({true});

  size_t done = 0;
  for (size_t block : blocks) {
    area_buffer src = source_buffer(kSrcOffset + block);
    area_buffer dst = destination_buffer(kDstOffset + block);
    area_buffer dst_expected = dst;
    dst_expected.put(kDstOffset, slice(expected, done, block));
    area_buffer src_expected = src;
    src_expected.put(kSrcOffset, slice(input, done, block));
    ASSERT_EQ(transfer(input, done, block, &dst, &src),
              static_cast<snd_pcm_sframes_t>(block));
    EXPECT_SAME_BYTES(dst.storage(), dst_expected.storage());
    EXPECT_SAME_BYTES(src.storage(), src_expected.storage());
    done += block;
  }
  EXPECT_EQ(seam::calls("snd_ctl_elem_read"),
            static_cast<int>(blocks.size()));
}

// A long stream of noise bursts from near silence to far beyond full scale
// (the filter saturates, the ramp cuts), in random blocks up to several
// windows long: every block comes out as the filter and then the gain
// control on the whole block make it, whichever way the transfer splits and
// interleaves their work.
TEST_P(PluginTransfer, RandomStreamInRandomBlocksMatchesTheSignalCore) {
  std::mt19937_64 random(agc::test::random_seed());
  const size_t total = 2 * GetParam().format.rate;
  const double full_scale = bits() == 16 ? 32767.0 : 2147483647.0;
  std::vector<int32_t> samples(total * channels());
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> level_db(-90.0, 12.0);
  std::uniform_int_distribution<size_t> burst(1, GetParam().format.rate / 4);
  for (size_t frame = 0; frame < total;) {
    const double level = full_scale * std::pow(10.0, level_db(random) / 20.0);
    for (size_t end = std::min(total, frame + burst(random)); frame < end;
         ++frame) {
      for (unsigned int c = 0; c < channels(); ++c) {
        samples[frame * channels() + c] = static_cast<int32_t>(
            std::clamp(level * noise(random), -full_scale - 1, full_scale));
      }
    }
  }
  const std::vector<char> input =
      in_stream_format(plugin_test::stream_bytes(samples, bits()), false);
  std::vector<size_t> blocks;
  std::uniform_int_distribution<size_t> block(1, 3 * GetParam().format.rate / 100);
  for (size_t done = 0; done < total;) {
    blocks.push_back(std::min(total - done, block(random)));
    done += blocks.back();
  }
  const std::vector<char> expected = processed(input, blocks);
  seam::set_switch_reads({true});

  size_t done = 0;
  for (size_t length : blocks) {
    area_buffer src = source_buffer(kSrcOffset + length);
    area_buffer dst = destination_buffer(kDstOffset + length);
    area_buffer dst_expected = dst;
    dst_expected.put(kDstOffset, slice(expected, done, length));
    ASSERT_EQ(transfer(input, done, length, &dst, &src),
              static_cast<snd_pcm_sframes_t>(length));
    ASSERT_TRUE(dst.storage() == dst_expected.storage())
        << first_difference(dst.storage(), dst_expected.storage())
        << " in the block of " << length << " frames at frame " << done;
    done += length;
  }
}

// Off, the block is copied byte for byte and the filter and the gain
// control keep their state: the blocks on either side come out as if the
// copied one had never been there.
TEST_P(PluginTransfer, SwitchOffCopiesAndKeepsTheState) {
  const size_t block = 1000;
  const std::vector<char> input = audio(3 * block);
  std::vector<char> on_blocks = slice(input, 0, block);
  const std::vector<char> last = slice(input, 2 * block, block);
  on_blocks.insert(on_blocks.end(), last.begin(), last.end());
  const std::vector<char> expected = processed(on_blocks, {block, block});
  seam::set_switch_reads({true, false, true});

  for (size_t n = 0; n < 3; ++n) {
    area_buffer src = source_buffer(kSrcOffset + block);
    area_buffer dst = destination_buffer(kDstOffset + block);
    area_buffer dst_expected = dst;
    const bool copied = n == 1;
    dst_expected.put(kDstOffset, copied ? slice(input, block, block)
                                        : slice(expected, n / 2 * block,
                                                block));
    ASSERT_EQ(transfer(input, n * block, block, &dst, &src),
              static_cast<snd_pcm_sframes_t>(block));
    EXPECT_SAME_BYTES(dst.storage(), dst_expected.storage()) << "block " << n;
    if (copied) {
      EXPECT_SAME_BYTES(src.get(kSrcOffset, block),
                        slice(input, block, block));
    }
  }
}

// A failed switch read is the transfer's result; neither buffer nor the
// state is touched, and the next block is processed from where it was.
TEST_P(PluginTransfer, FailedSwitchReadTouchesNothing) {
  const size_t block = 600;
  const std::vector<char> input = audio(block);
  area_buffer src = source_buffer(kSrcOffset + block);
  area_buffer dst = destination_buffer(kDstOffset + block);
  const area_buffer dst_before = dst;
  seam::fail_next("snd_ctl_elem_read", -EIO);
  EXPECT_EQ(transfer(input, 0, block, &dst, &src), -EIO);
  EXPECT_SAME_BYTES(src.get(kSrcOffset, block), input);
  EXPECT_SAME_BYTES(dst.storage(), dst_before.storage());
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<log_line>{
                {LOG_ERR, std::string("Unable to read control handle tovi agc "
                                      "enabled: ") +
                              snd_strerror(-EIO)}}));

  seam::set_switch_reads({true});
  area_buffer dst_expected = dst;
  dst_expected.put(kDstOffset, processed(input, {block}));
  EXPECT_EQ(transfer(input, 0, block, &dst, &src),
            static_cast<snd_pcm_sframes_t>(block));
  EXPECT_SAME_BYTES(dst.storage(), dst_expected.storage());
}

// The audio path neither allocates nor releases memory, whatever the layout
// and whether the block is processed or copied.
TEST_P(PluginTransfer, AllocatesNothing) {
  const size_t block = 2000;
  const std::vector<char> input = audio(block);
  seam::set_switch_reads({true, false});
  for (int n = 0; n < 2; ++n) {
    area_buffer src = source_buffer(kSrcOffset + block);
    area_buffer dst = destination_buffer(kDstOffset + block);
    allocation::start();
    const snd_pcm_sframes_t result = transfer(input, 0, block, &dst, &src);
    allocation::stop();
    EXPECT_EQ(result, static_cast<snd_pcm_sframes_t>(block));
    EXPECT_EQ(allocation::allocations(), 0) << "block " << n;
    EXPECT_EQ(allocation::releases(), 0) << "block " << n;
  }
}

// Offsets whose bit position does not fit in 32 bits, as in a buffer of
// more than 512 MiB: the samples are found where the offsets say.
TEST_P(PluginTransfer, FarOffsetsReachTheirFrames) {
  if (sizeof(size_t) < 8) GTEST_SKIP() << "a 32-bit address space";
  constexpr size_t kFar = size_t{1} << 29;
  const size_t block = 700;
  const std::vector<char> input = audio(block);
  area_buffer src = source_buffer(block);
  area_buffer dst = destination_buffer(block);
  area_buffer dst_expected = dst;
  dst_expected.put(0, processed(input, {block}));
  src.put(0, input);
  const std::vector<snd_pcm_channel_area_t> src_far =
      src.areas_reached_at(kFar);
  const std::vector<snd_pcm_channel_area_t> dst_far =
      dst.areas_reached_at(kFar);
  seam::set_switch_reads({true});
  EXPECT_EQ(pcm_agc_alsa_plugin_transfer(ext_, dst_far.data(), kFar,
                                         src_far.data(), kFar, block),
            static_cast<snd_pcm_sframes_t>(block));
  EXPECT_SAME_BYTES(dst.storage(), dst_expected.storage());
}

TEST_P(PluginTransfer, EmptyBlockWritesNothing) {
  area_buffer src = source_buffer(kSrcOffset + 1);
  area_buffer dst = destination_buffer(kDstOffset + 1);
  const area_buffer dst_before = dst;
  seam::set_switch_reads({true, false});
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(transfer({}, 0, 0, &dst, &src), 0);
    EXPECT_SAME_BYTES(dst.storage(), dst_before.storage());
  }
}

// Elements under other names are never read, and without the switch the
// plugin does what it was inserted for.
TEST_P(PluginTransfer, WithoutTheSwitchElementProcessingIsOn) {
  plugin_control_free_user_control_list(data()->user_controls);
  data()->user_controls = plugin_control_new_user_control_list();
  add_element("Master Playback Switch");
  const size_t block = 960;
  const std::vector<char> input = audio(block);
  area_buffer src = source_buffer(kSrcOffset + block);
  area_buffer dst = destination_buffer(kDstOffset + block);
  area_buffer dst_expected = dst;
  dst_expected.put(kDstOffset, processed(input, {block}));
  EXPECT_EQ(transfer(input, 0, block, &dst, &src),
            static_cast<snd_pcm_sframes_t>(block));
  EXPECT_SAME_BYTES(dst.storage(), dst_expected.storage());
  EXPECT_EQ(seam::calls("snd_ctl_elem_read"), 0);
}

stream_format format(snd_pcm_format_t sample, unsigned int channels,
                     unsigned int rate) {
  // Ten-millisecond periods, four to the buffer, for the null PCM.
  return {sample, channels, rate, SND_PCM_ACCESS_RW_INTERLEAVED, rate / 100,
          rate / 25};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PluginTransfer,
    testing::Values(
        transfer_case{format(SND_PCM_FORMAT_S16_LE, 2, 48000),
                      layout::interleaved},
        transfer_case{format(SND_PCM_FORMAT_S32_LE, 1, 8000),
                      layout::interleaved},
        transfer_case{format(SND_PCM_FORMAT_S16_LE, 5, 48000),
                      layout::interleaved},
        transfer_case{format(SND_PCM_FORMAT_S16_LE, 2, 48000),
                      layout::one_buffer_per_channel},
        transfer_case{format(SND_PCM_FORMAT_S32_LE, 3, 16000),
                      layout::one_buffer_per_channel},
        transfer_case{format(SND_PCM_FORMAT_S16_LE, 3, 44100),
                      layout::wider_frame},
        transfer_case{format(SND_PCM_FORMAT_S32_LE, 1, 32000),
                      layout::wider_frame},
        // Sources that are not one buffer into one that is, and the
        // reverse.
        transfer_case{format(SND_PCM_FORMAT_S16_LE, 2, 48000),
                      layout::interleaved, layout::one_buffer_per_channel},
        transfer_case{format(SND_PCM_FORMAT_S32_LE, 3, 44100),
                      layout::one_buffer_per_channel, layout::interleaved},
        // Without a rewind history: the same windows.
        transfer_case{format(SND_PCM_FORMAT_S16_LE, 2, 48000),
                      layout::interleaved, std::nullopt, 0},
        transfer_case{format(SND_PCM_FORMAT_S16_LE, 2, 48000),
                      layout::interleaved, layout::wider_frame, 0},
        transfer_case{format(SND_PCM_FORMAT_S16_LE, 2, 48000),
                      layout::one_buffer_per_channel, std::nullopt, 0},
        transfer_case{format(SND_PCM_FORMAT_S32_LE, 3, 44100),
                      layout::wider_frame, layout::interleaved, 0},
        transfer_case{format(SND_PCM_FORMAT_S16_LE, 1, 8000),
                      layout::wider_frame, std::nullopt, 0},
        // 24-bit samples, packed and in 32-bit words, in every layout.
        transfer_case{format(SND_PCM_FORMAT_S24_3LE, 2, 48000),
                      layout::interleaved},
        transfer_case{format(SND_PCM_FORMAT_S24_LE, 1, 22050),
                      layout::interleaved},
        transfer_case{format(SND_PCM_FORMAT_S24_3LE, 3, 44100),
                      layout::one_buffer_per_channel},
        transfer_case{format(SND_PCM_FORMAT_S24_LE, 2, 16000),
                      layout::wider_frame},
        transfer_case{format(SND_PCM_FORMAT_S24_3LE, 2, 96000),
                      layout::interleaved, layout::one_buffer_per_channel},
        transfer_case{format(SND_PCM_FORMAT_S24_LE, 3, 32000),
                      layout::one_buffer_per_channel, layout::interleaved, 0},
        transfer_case{format(SND_PCM_FORMAT_S24_3LE, 1, 8000),
                      layout::wider_frame, layout::interleaved, 0}),
    agc_test::printed_case_name());

}  // namespace
