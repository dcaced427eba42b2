// SPDX-License-Identifier: BSD-3-Clause
// Two plugin PCMs streaming different audio at the same time, one on each
// of two threads, write exactly what each writes when they run one after
// the other: the instances share no state.  A build with ThreadSanitizer
// (scripts/stages/25-thread.sh) also finds any race between them.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hostile_audio.h"
#include "plugin_pcm.h"
#include "support/random_seed.h"

namespace {

using reliability::stream_format;

constexpr double kSeconds = 10.0;

struct stream {
  stream_format format;
  uint64_t seed;
};

std::string file_slave_at(const std::string &path) {
  return "slave.pcm { type file slave.pcm { type null } file \"" + path +
         "\" format raw }";
}

// Plays kSeconds of hostile audio in writes of random sizes into `path`;
// `start` holds it back until the other thread is ready too (and is
// reached whatever happens before it, so that the other never waits alone).
template <typename Sample>
void play(const stream &s, const std::string &path, std::barrier<> *start) {
  reliability::plugin_pcm plugin(file_slave_at(path));
  const int opened = plugin.open_result();
  const int configured = opened < 0 ? opened : plugin.configure(s.format);
  reliability::hostile_audio<Sample> audio(s.seed, s.format.rate,
                                           s.format.channels);
  std::mt19937_64 random(s.seed);
  std::uniform_int_distribution<snd_pcm_uframes_t> sizes(1, 2000);
  std::vector<Sample> block(2000 * s.format.channels);
  if (start != nullptr) start->arrive_and_wait();
  ASSERT_EQ(configured, 0) << snd_strerror(configured);
  auto left = static_cast<snd_pcm_uframes_t>(kSeconds * s.format.rate);
  while (left > 0) {
    const snd_pcm_uframes_t size = std::min(left, sizes(random));
    audio.fill(block.data(), size);
    ASSERT_EQ(snd_pcm_writei(plugin.pcm(), block.data(), size),
              static_cast<snd_pcm_sframes_t>(size));
    left -= size;
  }
  EXPECT_EQ(snd_pcm_drain(plugin.pcm()), 0);
}

void play_stream(const stream &s, const std::string &path,
                 std::barrier<> *start) {
  if (s.format.format == SND_PCM_FORMAT_S32_LE) {
    play<int32_t>(s, path, start);
  } else {
    play<int16_t>(s, path, start);
  }
}

TEST(ConcurrentStreams, WriteWhatTheyWriteOneAfterTheOther) {
  const uint64_t seed = agc::test::random_seed();
  // Same format and different audio; different formats, rates and
  // channel counts.
  const std::vector<std::pair<stream, stream>> pairs = {
      {{{SND_PCM_FORMAT_S16_LE, 2, 48000}, seed},
       {{SND_PCM_FORMAT_S16_LE, 2, 48000}, seed + 1}},
      {{{SND_PCM_FORMAT_S32_LE, 1, 16000, SND_PCM_ACCESS_RW_INTERLEAVED, 160, 640},
        seed + 2},
       {{SND_PCM_FORMAT_S16_LE, 6, 44100, SND_PCM_ACCESS_RW_INTERLEAVED, 441, 1764},
        seed + 3}},
  };
  plugin_test::scratch_dir dir;
  for (const auto &[first, second] : pairs) {
    play_stream(first, dir.path("first-alone.raw"), nullptr);
    play_stream(second, dir.path("second-alone.raw"), nullptr);

    std::barrier<> start(2);
    std::thread other(
        [&] { play_stream(second, dir.path("second-together.raw"), &start); });
    play_stream(first, dir.path("first-together.raw"), &start);
    other.join();

    const std::vector<char> first_alone =
        plugin_test::read_file(dir.path("first-alone.raw"));
    EXPECT_FALSE(first_alone.empty());
    EXPECT_TRUE(first_alone ==
                plugin_test::read_file(dir.path("first-together.raw")));
    EXPECT_TRUE(plugin_test::read_file(dir.path("second-alone.raw")) ==
                plugin_test::read_file(dir.path("second-together.raw")));
  }
}

}  // namespace
