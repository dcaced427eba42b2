// SPDX-License-Identifier: BSD-3-Clause
// The audio path makes no heap call and no system call: many writes of
// every block size through the plugin over a null slave, for both formats,
// several channel counts and both read-write access types (interleaved
// frames take the direct path, separate channel buffers the staging one).
// Heap calls are counted over the whole process; system calls on the
// writing thread, under a seccomp trap.
//
// Processing is on when no switch is configured.  With a real switch element
// (a sound card, AGC_TEST_SWITCH_CARD, as in the test machine) the counts
// are taken again with the switch off and on, where the one system call the
// path may make is the switch's read, an ioctl; and with show_gain, whose
// element writes (ioctls too) are counted against their bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "alsa_seam.h"
#include "heap_counter.h"
#include "hostile_audio.h"
#include "plugin_pcm.h"
#include "system_call_trap.h"
#include "support/random_seed.h"

namespace {

using reliability::plugin_pcm;
using reliability::stream_format;

constexpr snd_pcm_uframes_t kWriteSizes[] = {1, 2, 37, 479, 480, 1024, 3000};
constexpr int kRoundsPerSize = 40;

// Writes `frames` frames of `audio` in the stream's access type.
template <typename Sample>
void write_block(snd_pcm_t *pcm, const stream_format &format,
                 std::vector<Sample> &interleaved,
                 std::vector<std::vector<Sample>> &planes,
                 std::vector<void *> &plane_addresses,
                 snd_pcm_uframes_t frames) {
  snd_pcm_sframes_t written;
  if (format.access == SND_PCM_ACCESS_RW_INTERLEAVED) {
    written = snd_pcm_writei(pcm, interleaved.data(), frames);
  } else {
    for (size_t frame = 0; frame < frames; ++frame) {
      for (unsigned int channel = 0; channel < format.channels; ++channel) {
        planes[channel][frame] = interleaved[frame * format.channels + channel];
      }
    }
    written = snd_pcm_writen(pcm, plane_addresses.data(), frames);
  }
  ASSERT_EQ(written, static_cast<snd_pcm_sframes_t>(frames));
}

// Heap and system calls of the audio path.
struct path_calls {
  heap::counts heap;
  system_calls::trapped system;
};

// Every write size, kRoundsPerSize times, after one warm-up round that lets
// the stream start; returns the calls the measured rounds made.  Those run
// under the system-call trap, which lets ioctl through (uncounted) when
// `allow_ioctl`.
template <typename Sample>
path_calls calls_of_writes(snd_pcm_t *pcm, const stream_format &format,
                           uint64_t seed, bool allow_ioctl) {
  reliability::hostile_audio<Sample> audio(seed, format.rate, format.channels);
  constexpr snd_pcm_uframes_t kLargest = 3000;
  std::vector<Sample> interleaved(kLargest * format.channels);
  std::vector<std::vector<Sample>> planes(format.channels,
                                          std::vector<Sample>(kLargest));
  std::vector<void *> plane_addresses;
  for (auto &plane : planes) plane_addresses.push_back(plane.data());

  for (snd_pcm_uframes_t size : kWriteSizes) {
    audio.fill(interleaved.data(), size);
    write_block(pcm, format, interleaved, planes, plane_addresses, size);
  }
  path_calls calls{};
  calls.system = system_calls::while_trapping(allow_ioctl, [&] {
    const heap::counts before = heap::now();
    for (int round = 0; round < kRoundsPerSize; ++round) {
      for (snd_pcm_uframes_t size : kWriteSizes) {
        audio.fill(interleaved.data(), size);
        write_block(pcm, format, interleaved, planes, plane_addresses, size);
      }
    }
    const heap::counts after = heap::now();
    calls.heap = {after.allocations - before.allocations,
                  after.releases - before.releases};
  });
  return calls;
}

path_calls calls_of_writes(snd_pcm_t *pcm, const stream_format &format,
                           uint64_t seed, bool allow_ioctl) {
  return format.format == SND_PCM_FORMAT_S32_LE
             ? calls_of_writes<int32_t>(pcm, format, seed, allow_ioctl)
             : calls_of_writes<int16_t>(pcm, format, seed, allow_ioctl);
}

// No heap call; no system call at all, or (with a switch) none but the
// switch's ioctl.
void expect_no_calls(const path_calls &calls) {
  EXPECT_EQ(calls.heap, (heap::counts{0, 0}));
  if (calls.system.watched) {
    EXPECT_EQ(calls.system.count, 0)
        << "the first was system call " << calls.system.first;
  }
}

std::vector<stream_format> streams() {
  std::vector<stream_format> all;
  for (snd_pcm_format_t format : {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE}) {
    for (unsigned int channels : {1u, 2u, 6u}) {
      for (snd_pcm_access_t access :
           {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_RW_NONINTERLEAVED}) {
        all.push_back({format, channels, 48000, access, 480, 4 * 480});
      }
    }
  }
  all.push_back({SND_PCM_FORMAT_S16_LE, 2, 8000,
                 SND_PCM_ACCESS_RW_INTERLEAVED, 80, 3 * 80});
  all.push_back({SND_PCM_FORMAT_S32_LE, 2, 44100,
                 SND_PCM_ACCESS_RW_INTERLEAVED, 1024, 2 * 1024});
  return all;
}

std::string describe(const stream_format &format) {
  return std::string(snd_pcm_format_name(format.format)) + " " +
         std::to_string(format.channels) + " ch " +
         std::to_string(format.rate) + " Hz " +
         snd_pcm_access_name(format.access) + " period " +
         std::to_string(format.period);
}

// Every stream of streams() through a plugin of the PCM block `block`.
void expect_no_calls_through(const std::string &block) {
  const uint64_t seed = agc::test::random_seed();
  for (const stream_format &format : streams()) {
    SCOPED_TRACE(describe(format));
    const heap::counts before_open = heap::now();
    plugin_pcm plugin(block);
    ASSERT_EQ(plugin.open_result(), 0);
    ASSERT_EQ(plugin.configure(format), 0);
    // The counter does see heap calls: opening and preparing make many.
    EXPECT_GT(heap::now().allocations, before_open.allocations);
    expect_no_calls(calls_of_writes(plugin.pcm(), format, seed, false));
  }
}

TEST(AllocationFree, WritesThroughTheProcessingPath) {
  expect_no_calls_through(reliability::null_slave());
}

TEST(AllocationFree, WritesThroughTheSpeechAwareLevelling) {
  expect_no_calls_through(std::string(reliability::null_slave()) +
                          " loudness_target -23");
}

// Sets member 0 of the switch element on the card (both members, if any).
void set_switch(const std::string &card, bool on) {
  snd_ctl_t *ctl = nullptr;
  ASSERT_EQ(snd_ctl_open(&ctl, ("hw:CARD=" + card).c_str(), 0), 0);
  snd_ctl_elem_value_t *value;
  snd_ctl_elem_value_alloca(&value);
  snd_ctl_elem_value_set_interface(value, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_value_set_name(value, "tovi agc enabled");
  snd_ctl_elem_value_set_boolean(value, 0, on ? 1 : 0);
  snd_ctl_elem_value_set_boolean(value, 1, on ? 1 : 0);
  EXPECT_EQ(snd_ctl_elem_write(ctl, value), 0);
  snd_ctl_close(ctl);
}

TEST(AllocationFree, WritesWithTheSwitchOffAndOn) {
  const char *card = std::getenv("AGC_TEST_SWITCH_CARD");
  if (card == nullptr) {
    GTEST_SKIP() << "needs a sound card for the switch (AGC_TEST_SWITCH_CARD)";
  }
  const uint64_t seed = agc::test::random_seed();
  for (const stream_format &format : streams()) {
    SCOPED_TRACE(describe(format));
    plugin_pcm plugin(std::string(reliability::null_slave()) +
                      " control { name \"tovi agc enabled\" card \"" + card +
                      "\" }");
    ASSERT_EQ(plugin.open_result(), 0);
    ASSERT_EQ(plugin.configure(format), 0);
    for (bool on : {false, true, false}) {
      SCOPED_TRACE(on ? "switch on" : "switch off");
      set_switch(card, on);
      expect_no_calls(calls_of_writes(plugin.pcm(), format, seed, true));
    }
  }
}

// The gain element is written at most once per 100 ms of the stream (and
// never more than once per transfer), beside the switch's reads; nothing
// else.
TEST(AllocationFree, GainElementWritesAtMostTenTimesASecond) {
  const char *card = std::getenv("AGC_TEST_SWITCH_CARD");
  if (card == nullptr) {
    GTEST_SKIP() << "needs a sound card for the switch (AGC_TEST_SWITCH_CARD)";
  }
  const uint64_t seed = agc::test::random_seed();
  // The warm-up round and the measured ones.
  snd_pcm_uframes_t round = 0;
  for (snd_pcm_uframes_t size : kWriteSizes) round += size;
  const snd_pcm_uframes_t written = (1 + kRoundsPerSize) * round;
  for (const stream_format &format : streams()) {
    SCOPED_TRACE(describe(format));
    plugin_pcm plugin(std::string(reliability::null_slave()) +
                      " show_gain 1 control { name \"tovi agc enabled\" "
                      "card \"" + card + "\" }");
    ASSERT_EQ(plugin.open_result(), 0);
    ASSERT_EQ(plugin.configure(format), 0);
    set_switch(card, true);
    // Counted from the open's first write on, so that the seam's count has
    // its entry before the heap is watched.
    const int before = seam::calls("snd_ctl_elem_write");
    expect_no_calls(calls_of_writes(plugin.pcm(), format, seed, true));
    const int writes = seam::calls("snd_ctl_elem_write") - before;
    EXPECT_LE(writes, static_cast<int>(1 + written / (format.rate / 10)))
        << "over " << written << " frames";
    EXPECT_GE(writes, 1);
  }
}

}  // namespace
