// SPDX-License-Identifier: BSD-3-Clause
// Hostile audio streamed through the plugin by alsa-lib, as fast as the
// machine goes, into a file slave that writes to a pipe; a reader thread
// checks every output sample against the clip level.  Memory must stay flat
// and the streaming itself must not touch the heap.
//
// AGC_SOAK_SECONDS sets the wall time (default 20); the time taken and the
// hours of audio processed are printed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "heap_counter.h"
#include "hostile_audio.h"
#include "output_bound.h"
#include "plugin_pcm.h"
#include "support/random_seed.h"

namespace {

using reliability::stream_format;
using clock_type = std::chrono::steady_clock;

double soak_seconds() {
  const char *given = std::getenv("AGC_SOAK_SECONDS");
  return given != nullptr ? std::strtod(given, nullptr) : 20.0;
}

// What an emulator's translated code may add to the resident set while a
// stream runs (see CMakeLists.txt); nothing on the target itself.
#ifdef AGC_TEST_TRANSLATED_CODE_PAGE_KIB
constexpr long kTranslatedCodePageKib = AGC_TEST_TRANSLATED_CODE_PAGE_KIB;
#else
constexpr long kTranslatedCodePageKib = 0;
#endif

// Resident set size, read without touching the heap (fopen would).
long resident_kib() {
  char text[128] = {};
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  long pages = 0, resident = 0;
  if (got <= 0 || std::sscanf(text, "%ld %ld", &pages, &resident) != 2) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Reads raw frames from a pipe until it closes, keeping the largest
// magnitude and the number of samples above the bound.
class output_checker {
 public:
  output_checker(int fd, snd_pcm_format_t format)
      : fd_(fd), wide_(format == SND_PCM_FORMAT_S32_LE),
        bound_(reliability::output_bound(format)),
        thread_([this] { run(); }) {
    // A thread's start-up allocates (its stack bounds, under a sanitizer):
    // it is over before the caller starts counting heap calls.
    while (!started_.load()) std::this_thread::yield();
  }
  void join() { thread_.join(); }
  uint64_t samples() const { return samples_; }
  uint64_t above_bound() const { return above_bound_; }
  int64_t largest() const { return largest_; }

 private:
  void run() {
    started_.store(true);
    std::vector<unsigned char> &buffer = buffer_;
    size_t kept = 0;
    const size_t width = wide_ ? 4 : 2;
    for (;;) {
      const ssize_t got = read(fd_, buffer.data() + kept, buffer.size() - kept);
      if (got <= 0) break;
      const size_t bytes = kept + static_cast<size_t>(got);
      const size_t whole = bytes / width * width;
      for (size_t at = 0; at < whole; at += width) check(buffer.data() + at);
      kept = bytes - whole;
      std::copy(buffer.begin() + static_cast<long>(whole),
                buffer.begin() + static_cast<long>(bytes), buffer.begin());
    }
  }

  void check(const unsigned char *bytes) {
    int64_t value;
    if (wide_) {
      int32_t sample;
      std::memcpy(&sample, bytes, sizeof sample);
      value = sample;
    } else {
      int16_t sample;
      std::memcpy(&sample, bytes, sizeof sample);
      value = sample;
    }
    const int64_t magnitude = value < 0 ? -value : value;
    if (magnitude > largest_) largest_ = magnitude;
    if (magnitude > bound_) ++above_bound_;
    ++samples_;
  }

  int fd_;
  bool wide_;
  int64_t bound_;
  uint64_t samples_ = 0;
  uint64_t above_bound_ = 0;
  int64_t largest_ = 0;
  std::atomic<bool> started_{false};
  std::vector<unsigned char> buffer_ =
      std::vector<unsigned char>(1 << 16);  // before the thread that uses it
  std::thread thread_;
};

struct soak_result {
  double audio_seconds;
  uint64_t writes;
};

template <typename Sample>
soak_result soak_stream(const stream_format &format, uint64_t seed,
                        clock_type::time_point until) {
  int pipe_ends[2];
  EXPECT_EQ(pipe(pipe_ends), 0);
  output_checker checker(pipe_ends[0], format.format);
  soak_result result{0.0, 0};
  {
    reliability::plugin_pcm plugin(reliability::file_slave(pipe_ends[1]));
    const int opened = plugin.open_result();
    const int configured = opened < 0 ? opened : plugin.configure(format);
    EXPECT_EQ(configured, 0) << snd_strerror(configured);
    // The loop below does not run for a stream that could not be set up.
    if (configured < 0) until = clock_type::now();

    std::mt19937_64 random(seed);
    reliability::hostile_audio<Sample> audio(seed, format.rate,
                                             format.channels);
    constexpr snd_pcm_uframes_t kLargestWrite = 4096;
    std::vector<Sample> block(kLargestWrite * format.channels);
    std::uniform_int_distribution<snd_pcm_uframes_t> sizes(1, kLargestWrite);
    uint64_t frames = 0;
    heap::counts heap_before{};
    long resident_before = 0;
    while (clock_type::now() < until) {
      // Every size from single frames up, the period size now and then.
      const snd_pcm_uframes_t size =
          random() % 8 == 0 ? format.period : sizes(random);
      audio.fill(block.data(), size);
      const snd_pcm_sframes_t written =
          snd_pcm_writei(plugin.pcm(), block.data(), size);
      if (written != static_cast<snd_pcm_sframes_t>(size)) {
        ADD_FAILURE() << "writing " << size << " frames gave " << written;
        break;
      }
      frames += size;
      // Counted from the second write on: the first one starts the stream.
      if (++result.writes == 1) {
        heap_before = heap::now();
        resident_before = resident_kib();
      }
    }
    EXPECT_EQ(heap::now(), heap_before) << "the stream used the heap";
    const long resident_after = resident_kib();
    EXPECT_LE(resident_after - resident_before,
              1024 + kTranslatedCodePageKib)
        << "resident memory grew from " << resident_before << " KiB to "
        << resident_after << " KiB";
    if (configured == 0) snd_pcm_drain(plugin.pcm());
    result.audio_seconds = static_cast<double>(frames) / format.rate;
    std::printf("soak: %s %u ch %u Hz: %.2f h of audio in %llu writes, "
                "resident %ld KiB after the first write, %ld KiB at the end\n",
                snd_pcm_format_name(format.format), format.channels,
                format.rate, result.audio_seconds / 3600.0,
                static_cast<unsigned long long>(result.writes),
                resident_before, resident_after);
  }
  close(pipe_ends[1]);
  checker.join();
  close(pipe_ends[0]);
  EXPECT_EQ(checker.above_bound(), 0u)
      << "largest output magnitude " << checker.largest() << ", bound "
      << reliability::output_bound(format.format);
  EXPECT_GT(checker.samples(), 0u);
  return result;
}

TEST(Soak, HostileAudioThroughThePlugin) {
  const uint64_t seed = agc::test::random_seed();
  const stream_format streams[] = {
      {SND_PCM_FORMAT_S16_LE, 2, 48000, SND_PCM_ACCESS_RW_INTERLEAVED, 1024, 4096},
      {SND_PCM_FORMAT_S32_LE, 1, 44100, SND_PCM_ACCESS_RW_INTERLEAVED, 441, 1764},
      {SND_PCM_FORMAT_S16_LE, 6, 8000, SND_PCM_ACCESS_RW_INTERLEAVED, 80, 240},
      {SND_PCM_FORMAT_S32_LE, 2, 16000, SND_PCM_ACCESS_RW_INTERLEAVED, 333, 1665},
  };
  const auto share = std::chrono::duration_cast<clock_type::duration>(
      std::chrono::duration<double>(soak_seconds() / std::size(streams)));
  const auto start = clock_type::now();
  double audio_seconds = 0.0;
  uint64_t writes = 0;
  for (size_t i = 0; i < std::size(streams); ++i) {
    const auto until = start + share * static_cast<long>(i + 1);
    const soak_result result =
        streams[i].format == SND_PCM_FORMAT_S32_LE
            ? soak_stream<int32_t>(streams[i], seed + i, until)
            : soak_stream<int16_t>(streams[i], seed + i, until);
    audio_seconds += result.audio_seconds;
    writes += result.writes;
  }
  const double wall = std::chrono::duration<double>(clock_type::now() - start).count();
  std::printf("soak: %.1f s wall, %.2f h of audio (%.0fx real time) in %llu "
              "writes, resident %ld KiB at the end\n",
              wall, audio_seconds / 3600.0, audio_seconds / wall,
              static_cast<unsigned long long>(writes), resident_kib());
}

}  // namespace
