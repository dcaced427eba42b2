// SPDX-License-Identifier: BSD-3-Clause
// The rewind history against a device as the kernel keeps one: a ring
// buffer, a hardware position that runs while the stream does (never past
// what was written on playback, never a buffer ahead of what was read on
// capture), and an application that writes or reads, rewinds by up to what
// the device lets it and forwards by up to the room there is, starts and
// prepares, at random (seeded).  Each block is handed to the chain at its
// ring offset with the avail the device has then, as alsa-lib hands it to
// the plugin; what the chain delivers must be what it makes of the stream
// without the discarded frames.  The hardware moves less than a buffer
// between two blocks, which is what tells a rewind from a forward.  On
// capture, frames read again are those still in the ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "chain/processing_chain.h"
#include "chain/rewind_history.h"
#include "support/random_seed.h"
#include "support/rewind_model.h"

namespace {

using agc::chain::stream_records;

constexpr uint32_t kRate = 48000;
constexpr uint16_t kChannels = 2;
constexpr size_t kFrameBytes = kChannels * sizeof(int16_t);

struct owned_stream {
  stream_records records;
  agc::chain::staging_area staging;
  owned_stream()
      : records(agc::chain::new_stream_records(kRate, 16, kChannels,
                                               agc::parameters{})),
        staging(agc::chain::new_staging_area(records)) {}
  ~owned_stream() {
    agc::chain::free_staging_area(staging);
    agc::chain::free_stream_records(records);
  }
  owned_stream(const owned_stream &) = delete;
  owned_stream &operator=(const owned_stream &) = delete;

  // `frames` frames through the chain, window by window, as the transfer
  // hands them; with a history, at its position.
  void process(const char *input, char *output, size_t frames,
               agc::chain::rewind_history *history) {
    for (size_t done = 0; done < frames; done += staging.window_frames) {
      const uint32_t window = static_cast<uint32_t>(
          std::min<size_t>(staging.window_frames, frames - done));
      memcpy(staging.input, input + done * kFrameBytes, window * kFrameBytes);
      agc::chain::process_staged_window(records, staging, history,
                                        output + done * kFrameBytes, window);
    }
  }
};

// What a fresh chain makes of the model's stream in the model's blocks.
std::vector<char> reference(const rewind_test::stream_model &model) {
  owned_stream fresh;
  std::vector<char> output(model.frames().size());
  size_t at = 0;
  for (size_t block : model.sizes()) {
    fresh.process(model.frames().data() + at * kFrameBytes,
                  output.data() + at * kFrameBytes, block, nullptr);
    at += block;
  }
  return output;
}

class ChainRewindHistory
    : public testing::TestWithParam<std::tuple<bool, uint64_t>> {};

TEST_P(ChainRewindHistory, DeliversTheStreamWithoutTheDiscardedFrames) {
  const bool capture = std::get<0>(GetParam());
  const uint64_t buffer = std::get<1>(GetParam());
  const uint64_t seed = agc::test::random_seed();
  std::mt19937_64 random(seed);
  const auto uniform = [&random](uint64_t most) {
    return std::uniform_int_distribution<uint64_t>(0, most)(random);
  };

  owned_stream stream;
  agc::chain::rewind_history *history = agc::chain::new_rewind_history(
      stream.records, agc::chain::kRewindWindows, buffer, capture);
  ASSERT_NE(history, nullptr);
  rewind_test::stream_model model(kFrameBytes, stream.staging.window_frames,
                                  buffer);
  // The device: its ring (what the hardware captures, on capture), the
  // application and hardware positions, and the hardware's move since the
  // last block.
  std::vector<char> ring(buffer * kFrameBytes);
  uint64_t application = 0, hardware = 0, moved = 0;
  bool running = false;
  bool kept_queue = false;  // whether a block found frames queued, running
  uint64_t last_end = 0, last_frames = 0;  // the last block's
  struct delivered {
    size_t start;
    std::vector<char> output;
  };
  std::vector<delivered> blocks;
  int undone = 0;
  const auto check = [&] {
    const std::vector<char> expected = reference(model);
    for (const delivered &d : blocks) {
      ASSERT_TRUE(std::equal(d.output.begin(), d.output.end(),
                             expected.begin() +
                                 static_cast<std::ptrdiff_t>(
                                     d.start * kFrameBytes)))
          << "block at " << d.start << ", replay with AGC_TEST_SEED=" << seed;
    }
    blocks.clear();
  };
  std::vector<char> audio(2048 * kFrameBytes);

  for (int step = 0; step < 3000; ++step) {
    const uint64_t queued = application - std::min(application, hardware);
    const uint64_t avail =
        capture ? hardware - application : hardware + buffer - application;
    const uint64_t action = uniform(99);
    if (action < 40) {
      const uint64_t most = std::min<uint64_t>(avail, 2048);
      if (most == 0 || (!running && capture)) continue;
      const uint64_t frames = 1 + uniform(most - 1);
      for (uint64_t f = 0; f < frames; ++f) {
        const uint64_t slot = (application + f) % buffer;
        if (capture) {
          memcpy(&audio[f * kFrameBytes], &ring[slot * kFrameBytes],
                 kFrameBytes);
        } else {
          for (size_t b = 0; b < kFrameBytes; ++b) {
            audio[f * kFrameBytes + b] = static_cast<char>(uniform(255));
          }
        }
      }
      const std::vector<char> input(audio.begin(),
                                    audio.begin() + frames * kFrameBytes);
      if (model.discards()) {
        check();
        ++undone;
      }
      agc::chain::start_block(stream.records, stream.staging, history,
                              application % buffer, frames,
                              {true, running, avail});
      // Beyond the frames of a block just before, which a write that
      // wraps around the ring's end hands over with its second part.
      const uint64_t handed = application == last_end ? last_frames : 0;
      if (running && queued > handed) kept_queue = true;
      last_end = application + frames;
      last_frames = frames;
      std::vector<char> output(frames * kFrameBytes);
      stream.process(input.data(), output.data(), frames, history);
      model.add(input, frames);
      blocks.push_back({model.starts().back(), std::move(output)});
      model.starts().clear();
      application += frames;
      moved = 0;
    } else if (action < 65) {
      // The hardware runs, less than a buffer since the last block: on
      // playback never past what was written, on capture never a whole
      // buffer ahead of what was read.
      if (!running) continue;
      uint64_t most = capture ? buffer - 1 - avail : queued - 1;
      most = std::min(most, buffer - 1 - moved);
      if (queued == 0 && !capture) continue;
      const uint64_t frames = uniform(most);
      for (uint64_t f = 0; f < frames && capture; ++f) {
        for (size_t b = 0; b < kFrameBytes; ++b) {
          ring[((hardware + f) % buffer) * kFrameBytes + b] =
              static_cast<char>(uniform(255));
        }
      }
      hardware += frames;
      moved += frames;
    } else if (action < 80) {
      // Back to a frame the device has not played, or still holds (and
      // has captured).  On playback, once a block has found frames queued
      // while the device ran, as far as all that is queued, as a sound
      // server rewinds to mix in a new stream (before that, a rewind of
      // all that is queued looks the same as a forward on a slave that
      // plays what it gets at once).
      const uint64_t most =
          capture ? std::min(buffer - 1 - avail, application)
          : kept_queue ? queued
                       : (queued > 0 ? queued - 1 : 0);
      if (most == 0) continue;
      const uint64_t frames = 1 + uniform(most - 1);
      if (!model.pending_within(-static_cast<int64_t>(frames))) continue;
      application -= frames;
      model.rewind(frames);
    } else if (action < 92) {
      const uint64_t most = capture ? avail : avail - 1;
      if (most == 0 || most > buffer) continue;
      const uint64_t frames = 1 + uniform(most - 1);
      if (!model.pending_within(static_cast<int64_t>(frames))) continue;
      application += frames;
      model.forward(frames);
    } else if (action < 97) {
      if (!running && (capture || queued > 0)) running = true;
    } else {
      // A prepare: the application position goes to the hardware's.
      application = hardware;
      running = false;
      kept_queue = false;
      agc::chain::restart_rewind_history(history);
      model.restart();
      moved = 0;
    }
  }
  check();
  EXPECT_GT(undone, 10);
  agc::chain::free_rewind_history(history);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ChainRewindHistory,
    testing::Combine(testing::Bool(),
                     testing::Values(uint64_t{256}, uint64_t{1024},
                                     uint64_t{9600}, uint64_t{96000})),
    [](const testing::TestParamInfo<std::tuple<bool, uint64_t>> &param_info) {
      return std::string(std::get<0>(param_info.param) ? "capture_"
                                                       : "playback_") +
             std::to_string(std::get<1>(param_info.param)) + "_frames";
    });

}  // namespace

