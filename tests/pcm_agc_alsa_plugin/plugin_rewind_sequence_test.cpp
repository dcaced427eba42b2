// SPDX-License-Identifier: BSD-3-Clause
// Rewinds and forwards as applications make them, through alsa-lib: random
// (seeded) sequences of writes or reads, snd_pcm_rewind, snd_pcm_forward,
// starts, drops, drains and prepares on a PCM of the plugin over a null
// slave, for buffers from 256 frames to 2 s.  The test puts itself in
// front of the plugin's transfer (it interposes snd_pcm_extplug_create,
// which the plugin calls at open) and notes every block the plugin is
// handed and gives back.  Every frame delivered must be what the signal
// core makes of the stream that never had the discarded frames: a rewind
// is undone when it reaches back no further than the windows the history
// keeps, a forward continues the stream.
//
// What the plugin can see of the moves is where the next block lands, so
// the model counts the net move between two blocks, and a prepare starts
// the count afresh (alsa-lib resets the positions before the plugin's
// init runs, so a rewind that only a drop or a prepare follows stays in
// the stream).
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <dlfcn.h>
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "alsa_seam.h"
#include "chain/processing_chain.h"
#include "plugin_test_support.h"
#include "random_seed.h"
#include "rewind_model.h"

namespace {

using plugin_test::processed_in_blocks;
using plugin_test::stream_format;

// One block the plugin was handed: its source and what it gave back, as
// interleaved frames.
struct block {
  size_t frames;
  std::vector<char> input;
  std::vector<char> output;
};

// The capture source is the slave's buffer: the hook fills it with audio
// of its own before the plugin reads it, a new stretch at every block.
struct recorder {
  std::vector<block> blocks;
  std::vector<char> capture_audio;
  size_t capture_at = 0;
  size_t frame_bytes = 0;
};

recorder *active_recorder = nullptr;
const snd_pcm_extplug_callback_t *plugin_callbacks = nullptr;
snd_pcm_extplug_callback_t recording_callbacks;

char *frame_address(const snd_pcm_channel_area_t &area,
                    snd_pcm_uframes_t frame) {
  return static_cast<char *>(area.addr) +
         (static_cast<size_t>(area.first) +
          static_cast<size_t>(frame) * area.step) /
             8;
}

// Copies frames between channel areas and one interleaved buffer, either
// way.
void move_frames(const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t first,
                 char *interleaved, snd_pcm_uframes_t frames,
                 unsigned int channels, size_t sample_bytes, bool to_areas) {
  for (snd_pcm_uframes_t frame = 0; frame < frames; ++frame) {
    for (unsigned int c = 0; c < channels; ++c) {
      char *sample = frame_address(areas[c], first + frame);
      char *packed = interleaved + (frame * channels + c) * sample_bytes;
      if (to_areas) {
        memcpy(sample, packed, sample_bytes);
      } else {
        memcpy(packed, sample, sample_bytes);
      }
    }
  }
}

snd_pcm_sframes_t recording_transfer(snd_pcm_extplug_t *ext,
                                     const snd_pcm_channel_area_t *dst_areas,
                                     snd_pcm_uframes_t dst_offset,
                                     const snd_pcm_channel_area_t *src_areas,
                                     snd_pcm_uframes_t src_offset,
                                     snd_pcm_uframes_t size) {
  recorder *r = active_recorder;
  const size_t sample_bytes = r->frame_bytes / ext->channels;
  block b{size, std::vector<char>(size * r->frame_bytes),
          std::vector<char>(size * r->frame_bytes)};
  if (ext->stream == SND_PCM_STREAM_CAPTURE) {
    const size_t bytes = size * r->frame_bytes;
    if (r->capture_at + bytes > r->capture_audio.size()) r->capture_at = 0;
    memcpy(b.input.data(), r->capture_audio.data() + r->capture_at, bytes);
    r->capture_at += bytes;
    move_frames(src_areas, src_offset, b.input.data(), size, ext->channels,
                sample_bytes, true);
  } else {
    move_frames(src_areas, src_offset, b.input.data(), size, ext->channels,
                sample_bytes, false);
  }
  const snd_pcm_sframes_t done = plugin_callbacks->transfer(
      ext, dst_areas, dst_offset, src_areas, src_offset, size);
  move_frames(dst_areas, dst_offset, b.output.data(), size, ext->channels,
              sample_bytes, false);
  r->blocks.push_back(std::move(b));
  return done;
}

}  // namespace

// The plugin calls this at open; the real one follows, with the recording
// transfer in front of the plugin's.
extern "C" __attribute__((visibility("default"))) int snd_pcm_extplug_create(
    snd_pcm_extplug_t *ext,
                                      const char *name, snd_config_t *root,
                                      snd_config_t *slave_conf,
                                      snd_pcm_stream_t stream, int mode) {
  using create = int (*)(snd_pcm_extplug_t *, const char *, snd_config_t *,
                         snd_config_t *, snd_pcm_stream_t, int);
  static const auto real =
      reinterpret_cast<create>(dlsym(RTLD_NEXT, "snd_pcm_extplug_create"));
  if (active_recorder != nullptr) {
    plugin_callbacks = ext->callback;
    recording_callbacks = *ext->callback;
    recording_callbacks.transfer = recording_transfer;
    ext->callback = &recording_callbacks;
  }
  return real(ext, name, root, slave_conf, stream, mode);
}

namespace {

using rewind_test::stream_model;

struct sequence_case {
  const char *name;
  snd_pcm_stream_t stream;
  stream_format format;
  int steps;
  bool levelling = false;  // the speech-aware levelling on, at its defaults
};

// The levelling's windows run on across blocks, which the signal core's
// reference does not do: its reference is the processing chain, handed
// the blocks window by window as the transfer hands them.
std::vector<char> levelled_in_blocks(const std::vector<char> &input,
                                     unsigned int bits, unsigned int channels,
                                     unsigned int rate,
                                     const std::vector<size_t> &blocks) {
  agc::parameters parameters;
  parameters.levelling = true;
  agc::chain::stream_records records = agc::chain::new_stream_records(
      rate, static_cast<uint16_t>(bits), static_cast<uint16_t>(channels),
      parameters);
  agc::chain::staging_area staging = agc::chain::new_staging_area(records);
  const std::vector<int32_t> samples = plugin_test::native_samples(input, bits);
  const size_t sample_bytes = bits / 8;
  std::vector<char> native(samples.size() * sample_bytes);
  std::vector<char> output(native.size());
  for (size_t n = 0; n < samples.size(); ++n) {
    if (bits == 16) {
      const int16_t sample = static_cast<int16_t>(samples[n]);
      memcpy(&native[n * 2], &sample, 2);
    } else {
      memcpy(&native[n * 4], &samples[n], 4);
    }
  }
  const size_t frame_bytes = channels * sample_bytes;
  size_t at = 0;
  for (size_t block : blocks) {
    for (size_t done = 0; done < block; done += staging.window_frames) {
      const uint32_t frames = static_cast<uint32_t>(
          std::min<size_t>(staging.window_frames, block - done));
      agc::chain::process_window(records, staging,
                                 native.data() + (at + done) * frame_bytes,
                                 output.data() + (at + done) * frame_bytes,
                                 frames);
    }
    at += block;
  }
  agc::chain::free_staging_area(staging);
  agc::chain::free_stream_records(records);
  std::vector<int32_t> result(samples.size());
  for (size_t n = 0; n < result.size(); ++n) {
    if (bits == 16) {
      int16_t sample = 0;
      memcpy(&sample, &output[n * 2], 2);
      result[n] = sample;
    } else {
      memcpy(&result[n], &output[n * 4], 4);
    }
  }
  return plugin_test::stream_bytes(result, bits);
}

std::ostream &operator<<(std::ostream &out, const sequence_case &c) {
  return out << c.name;
}

class PluginRewindSequence : public testing::TestWithParam<sequence_case> {
 protected:
  void SetUp() override {
    seam::reset();
    const sequence_case &c = GetParam();
    bits_ = static_cast<unsigned int>(snd_pcm_format_width(c.format.format));
    frame_bytes_ = c.format.channels * bits_ / 8;
    recorder_.frame_bytes = frame_bytes_;
    recorder_.capture_audio = plugin_test::test_audio(
        bits_, c.format.channels, c.format.rate, 3 * c.format.rate);
    active_recorder = &recorder_;
    ASSERT_EQ(plugin_test::open_pcm(
                  &pcm_,
                  std::string("pcm.agc { type agc_alsa_plugin ") +
                      (c.levelling ? "loudness_target -23 " : "") +
                      "slave.pcm { type null } }",
                  c.stream),
              0);
    ASSERT_EQ(plugin_test::set_hw_params(pcm_, c.format), 0);
    // A playback stream starts when the test says, so that it can be
    // rewound before it runs (a running null slave has played everything).
    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    ASSERT_EQ(snd_pcm_sw_params_current(pcm_, sw), 0);
    snd_pcm_uframes_t boundary = 0;
    ASSERT_EQ(snd_pcm_sw_params_get_boundary(sw, &boundary), 0);
    if (c.stream == SND_PCM_STREAM_PLAYBACK) {
      ASSERT_EQ(snd_pcm_sw_params_set_start_threshold(pcm_, sw, boundary), 0);
    }
    ASSERT_EQ(snd_pcm_sw_params(pcm_, sw), 0);
  }
  void TearDown() override {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    active_recorder = nullptr;
    seam::reset();
  }

  // Every block recorded since the last check against the model's stream
  // as it is now.
  void check(stream_model &model, uint64_t seed, int step) {
    std::vector<size_t> &starts = model.starts();
    if (starts.empty()) return;
    const sequence_case &c = GetParam();
    const std::vector<char> expected =
        c.levelling
            ? levelled_in_blocks(model.frames(), bits_, c.format.channels,
                                 c.format.rate, model.sizes())
            : processed_in_blocks(model.frames(), bits_, c.format.channels,
                                  c.format.rate, model.sizes());
    for (size_t n = 0; n < starts.size(); ++n) {
      const block &b = recorder_.blocks[checked_ + n];
      const auto from = expected.begin() +
                        static_cast<std::ptrdiff_t>(starts[n] * frame_bytes_);
      if (!std::equal(b.output.begin(), b.output.end(), from)) {
        ADD_FAILURE() << "block " << checked_ + n << " (" << b.frames
                      << " frames) differs before step " << step
                      << "; replay with AGC_TEST_SEED=" << seed;
        failed_ = true;
        break;
      }
    }
    checked_ += starts.size();
    starts.clear();
  }

  snd_pcm_t *pcm_ = nullptr;
  unsigned int bits_ = 0;
  size_t frame_bytes_ = 0;
  recorder recorder_;
  size_t checked_ = 0;
  bool failed_ = false;
};

TEST_P(PluginRewindSequence, DeliversTheStreamWithoutTheDiscardedFrames) {
  const sequence_case &c = GetParam();
  const uint64_t seed = agc::test::random_seed();
  std::mt19937_64 random(seed);
  const auto uniform = [&random](uint64_t most) {
    return std::uniform_int_distribution<uint64_t>(0, most)(random);
  };
  const snd_pcm_uframes_t buffer = c.format.buffer;
  const bool playback = c.stream == SND_PCM_STREAM_PLAYBACK;
  stream_model model(frame_bytes_, c.format.rate / 100, buffer);
  const std::vector<char> audio = plugin_test::test_audio(
      bits_, c.format.channels, c.format.rate, 3 * c.format.rate);
  size_t audio_at = 0;
  int undone = 0;  // rewinds that discarded processed frames
  // A null slave plays at its start all that was written, so forwards
  // that fill the room the last block left, and a start, land where a
  // rewind before the start would, with the hardware where it would be:
  // the forwards stop short of that.
  snd_pcm_sframes_t free_after_block = static_cast<snd_pcm_sframes_t>(buffer);
  std::vector<char> data(buffer * frame_bytes_);

  for (int step = 0; step < c.steps && !failed_; ++step) {
    const uint64_t action = uniform(99);
    const snd_pcm_state_t state = snd_pcm_state(pcm_);
    if (state == SND_PCM_STATE_SETUP || state == SND_PCM_STATE_XRUN) {
      ASSERT_EQ(snd_pcm_prepare(pcm_), 0);
      model.restart();
      free_after_block = static_cast<snd_pcm_sframes_t>(buffer);
      continue;
    }
    if (action < 55) {
      // A write or read of up to what the buffer holds, at most 2048
      // frames.
      const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      ASSERT_GE(avail, 0) << "step " << step;
      const uint64_t most = std::min<uint64_t>(
          {static_cast<uint64_t>(avail), buffer, 2048});
      if (most == 0) continue;
      const snd_pcm_uframes_t frames = 1 + uniform(most - 1);
      const size_t blocks_before = recorder_.blocks.size();
      snd_pcm_sframes_t moved;
      if (playback) {
        const size_t bytes = frames * frame_bytes_;
        if (audio_at + bytes > audio.size()) audio_at = 0;
        memcpy(data.data(), audio.data() + audio_at, bytes);
        audio_at += bytes;
        moved = snd_pcm_writei(pcm_, data.data(), frames);
      } else {
        moved = snd_pcm_readi(pcm_, data.data(), frames);
      }
      ASSERT_GE(moved, 0) << "step " << step << ": " << snd_strerror(moved);
      free_after_block = snd_pcm_avail_update(pcm_);
      for (size_t n = blocks_before; n < recorder_.blocks.size(); ++n) {
        // The frames a rewind discards are checked before the model
        // loses them.
        if (model.discards()) {
          check(model, seed, step);
          ++undone;
        }
        model.add(recorder_.blocks[n].input, recorder_.blocks[n].frames);
      }
    } else if (action < 75) {
      const snd_pcm_sframes_t most = snd_pcm_rewindable(pcm_);
      if (most <= 0) continue;
      const snd_pcm_sframes_t done =
          snd_pcm_rewind(pcm_, 1 + uniform(static_cast<uint64_t>(most) - 1));
      ASSERT_GE(done, 0);
      if (!model.pending_within(-done)) {
        snd_pcm_forward(pcm_, static_cast<snd_pcm_uframes_t>(done));
        continue;
      }
      model.rewind(static_cast<uint64_t>(done));
    } else if (action < 88) {
      const snd_pcm_sframes_t most = snd_pcm_forwardable(pcm_);
      if (most <= 0) continue;
      snd_pcm_uframes_t frames = 1 + uniform(static_cast<uint64_t>(most) - 1);
      while (frames > 0 &&
             !model.pending_within(static_cast<int64_t>(frames),
                                   free_after_block)) {
        --frames;
      }
      if (frames == 0) continue;
      const snd_pcm_sframes_t done = snd_pcm_forward(pcm_, frames);
      ASSERT_GE(done, 0);
      model.forward(static_cast<uint64_t>(done));
    } else if (action < 93) {
      if (state == SND_PCM_STATE_PREPARED && playback &&
          snd_pcm_avail_update(pcm_) < static_cast<snd_pcm_sframes_t>(buffer)) {
        ASSERT_EQ(snd_pcm_start(pcm_), 0);
      }
    } else if (action < 96) {
      ASSERT_EQ(snd_pcm_drop(pcm_), 0);
    } else if (action < 98) {
      ASSERT_EQ(snd_pcm_drain(pcm_), 0);
    } else {
      ASSERT_EQ(snd_pcm_prepare(pcm_), 0);
      model.restart();
      free_after_block = static_cast<snd_pcm_sframes_t>(buffer);
    }
  }
  check(model, seed, c.steps);
  // The sequence did what it is for.  A running null capture slave has
  // nothing captured to read again, so capture rewinds come only before
  // the first read, which no block can show: capture sees forwards.
  if (!failed_) {
    EXPECT_GT(recorder_.blocks.size(), size_t{50});
    if (playback) {
      EXPECT_GT(undone, 5);
    }
  }
}

stream_format format_of(snd_pcm_format_t format, unsigned int channels,
                        unsigned int rate, snd_pcm_uframes_t period,
                        snd_pcm_uframes_t buffer) {
  return {format, channels, rate, SND_PCM_ACCESS_RW_INTERLEAVED, period,
          buffer};
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, PluginRewindSequence,
    testing::Values(
        sequence_case{"playback_256_frames", SND_PCM_STREAM_PLAYBACK,
                      format_of(SND_PCM_FORMAT_S16_LE, 2, 48000, 64, 256), 1500},
        sequence_case{"playback_1024_frames", SND_PCM_STREAM_PLAYBACK,
                      format_of(SND_PCM_FORMAT_S16_LE, 2, 48000, 256, 1024),
                      1500},
        sequence_case{"playback_200_ms_S32_mono", SND_PCM_STREAM_PLAYBACK,
                      format_of(SND_PCM_FORMAT_S32_LE, 1, 48000, 2400, 9600),
                      1000},
        sequence_case{"playback_2_s", SND_PCM_STREAM_PLAYBACK,
                      format_of(SND_PCM_FORMAT_S16_LE, 2, 48000, 24000, 96000),
                      1000},
        sequence_case{"levelled_playback_1024_frames",
                      SND_PCM_STREAM_PLAYBACK,
                      format_of(SND_PCM_FORMAT_S16_LE, 2, 48000, 256, 1024),
                      1500, true},
        sequence_case{"capture_256_frames", SND_PCM_STREAM_CAPTURE,
                      format_of(SND_PCM_FORMAT_S16_LE, 2, 48000, 64, 256), 1500},
        sequence_case{"capture_1024_frames", SND_PCM_STREAM_CAPTURE,
                      format_of(SND_PCM_FORMAT_S16_LE, 2, 48000, 256, 1024),
                      1500},
        sequence_case{"capture_2_s", SND_PCM_STREAM_CAPTURE,
                      format_of(SND_PCM_FORMAT_S16_LE, 1, 16000, 8000, 32000),
                      1000}),
    [](const testing::TestParamInfo<sequence_case> &param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
