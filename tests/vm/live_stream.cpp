// SPDX-License-Identifier: BSD-3-Clause
#include "live_stream.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "plugin_test_support.h"

// Turns 16-bit interleaved samples into the byte buffers the plugin test helpers work on and back,
// and runs shell commands as child processes. Signals and reference output come from those
// helpers; a recording read from disk is then aligned and compared here in frames, each kChannels
// samples. A pid from start is handed to finish, which reaps it, while wait_until_running polls
// the card in between. Children inherit environ, so a variable set with setenv before start, such
// as ALSA_CONFIG_PATH, reaches them.
extern char **environ;

namespace live {

namespace {

samples from_bytes(const std::vector<char> &bytes) {
  // The division rounds down, so an odd trailing byte, as in a cut-off recording, is dropped.
  samples audio(bytes.size() / sizeof(int16_t));
  memcpy(audio.data(), bytes.data(), audio.size() * sizeof(int16_t));
  return audio;
}

std::vector<char> to_bytes(const samples &audio) {
  std::vector<char> bytes(audio.size() * sizeof(int16_t));
  memcpy(bytes.data(), audio.data(), bytes.size());
  return bytes;
}

}  // namespace

samples test_audio(size_t periods) {
  return from_bytes(
      plugin_test::test_audio(16, kChannels, kRate, periods * kPeriodFrames));
}

samples with_silence(const samples &audio, size_t periods) {
  samples padded = audio;
  padded.resize(audio.size() + periods * kPeriodFrames * kChannels, 0);
  return padded;
}

samples processed(const samples &input, size_t block_frames) {
  return from_bytes(plugin_test::processed(to_bytes(input), 16, kChannels,
                                           kRate, block_frames));
}

uint32_t clip_level() {
  // 32767 * 10^(-1/20) is about 29203.6, and the cast truncates it to 29203.
  return static_cast<uint32_t>(32767.0 * std::pow(10.0, -1.0 / 20.0));
}

size_t frames(const samples &audio) { return audio.size() / kChannels; }

size_t first_sounding_frame(const samples &audio) {
  const auto sounding =
      std::find_if(audio.begin(), audio.end(), [](int16_t s) { return s != 0; });
  // Dividing a sample index gives its frame: sample 5 of a stereo stream lies in frame 2.
  return static_cast<size_t>(sounding - audio.begin()) / kChannels;
}

size_t first_difference(const samples &actual, size_t from,
                        const samples &expected) {
  for (size_t frame = 0; frame < frames(expected); ++frame) {
    const size_t at = (from + frame) * kChannels;
    // The length test must come first, as it keeps the comparison from reading past the end of
    // actual.
    if (at + kChannels > actual.size() ||
        !std::equal(&expected[frame * kChannels],
                    &expected[frame * kChannels] + kChannels, &actual[at])) {
      return frame;
    }
  }
  return frames(expected);
}

samples slice(const samples &audio, size_t from, size_t count) {
  // Both ends are clamped, so a start beyond the audio yields an empty result.
  const size_t begin = std::min(from * kChannels, audio.size());
  const size_t end = std::min((from + count) * kChannels, audio.size());
  return samples(audio.begin() + static_cast<std::ptrdiff_t>(begin),
                 audio.begin() + static_cast<std::ptrdiff_t>(end));
}

samples read_raw(const std::string &path) {
  return from_bytes(plugin_test::read_file(path));
}

void write_raw(const std::string &path, const samples &audio) {
  plugin_test::write_file(path, audio.data(), audio.size() * sizeof(int16_t));
}

pid_t start(const std::string &command_line) {
  const char *argv[] = {"/bin/sh", "-c", command_line.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr,
                  const_cast<char *const *>(argv), environ) != 0) {
    return -1;
  }
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool wait_until_running(const std::string &substream) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    // Reopened on each attempt to read the current state.
    std::ifstream status("/proc/asound/" + substream + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line == "state: RUNNING") return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace live
