// SPDX-License-Identifier: BSD-3-Clause
// The plugin under alsa-utils' own clients: aplay plays a WAV file and
// arecord records through a PCM of the plugin's type, defined in a
// configuration file that ALSA_CONFIG_PATH adds to alsa-lib's own (without
// the machine's additions: write_own_alsa_configuration).  The
// slaves are file PCMs, so no sound card is needed.
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin_test_support.h"

namespace {

using plugin_test::processed;
using plugin_test::read_file;
using plugin_test::scratch_dir;
using plugin_test::test_audio;
using plugin_test::write_file;

constexpr unsigned int kRate = 48000;
constexpr unsigned int kChannels = 2;
constexpr size_t kPeriod = 960;  // two analysis windows
constexpr size_t kBuffer = 4 * kPeriod;
constexpr size_t kFrameBytes = kChannels * 2;

// A canonical 44-byte header for 16-bit little-endian PCM.
std::vector<char> wav_file(const std::vector<char> &samples) {
  auto put32 = [](std::vector<char> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [](std::vector<char> &out, uint16_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
  };
  std::vector<char> out;
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size());
  for (char c : std::string("RIFF")) out.push_back(c);
  put32(out, 36 + data_bytes);
  for (char c : std::string("WAVEfmt ")) out.push_back(c);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, kChannels);
  put32(out, kRate);
  put32(out, kRate * kFrameBytes);
  put16(out, kFrameBytes);
  put16(out, 16);
  for (char c : std::string("data")) out.push_back(c);
  put32(out, data_bytes);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

class PluginClients : public testing::Test {
 protected:
  // Writes the configuration file and runs `command` with alsa-lib reading
  // it after its own; returns the command's exit status.
  int run(const std::string &config, const std::string &command) {
    const std::string file = dir_.path("agc.conf");
    const std::string text = plugin_test::with_plugin_type(config);
    write_file(file, text.data(), text.size());
    plugin_test::write_own_alsa_configuration(dir_.path("alsa.conf"));
    std::string line = "ALSA_CONFIG_PATH='" + dir_.path("alsa.conf") + ":" +
                       file + "' " + command;
#ifdef AGC_CLIENT_PRELOAD
    line = "LD_PRELOAD='" AGC_CLIENT_PRELOAD "' " + line;
#endif
    return system(line.c_str());
  }
  std::string path(const std::string &file) const { return dir_.path(file); }

  // What arecord records from PCM type `type` over a copy of a file slave
  // that reads `input` (see the capture tests: the file slave hands parts
  // of its buffer again, the copy refills what the plugin reads).
  std::vector<char> recorded(const std::string &type, size_t frames) {
    const std::string out = path(type + ".raw");
    const std::string config =
        "pcm.recorded { type " + type +
        " slave.pcm { type copy slave.pcm { type file slave.pcm null file \"" +
        path(type + "-slave.raw") + "\" infile \"" + path("in.raw") +
        "\" format raw } } }";
    EXPECT_EQ(run(config, "arecord -q -D recorded -t raw -f S16_LE -c 2 -r "
                          "48000 --period-size=" + std::to_string(kPeriod) +
                          " --buffer-size=" + std::to_string(kBuffer) +
                          " -s " + std::to_string(frames) + " '" + out + "'"),
              0);
    return read_file(out);
  }

  scratch_dir dir_;
};

// aplay writes whole periods, so the transfer sees the blocks the signal
// core is given here.
TEST_F(PluginClients, AplayPlaysAWavFileThroughThePlugin) {
  const std::vector<char> samples = test_audio(16, kChannels, kRate, kRate);
  const std::vector<char> wav = wav_file(samples);
  write_file(path("in.wav"), wav.data(), wav.size());
  const std::string config =
      "pcm.agc_test { type agc_alsa_plugin slave.pcm { type file slave.pcm "
      "null file \"" + path("out.raw") + "\" format raw } }";
  ASSERT_EQ(run(config, "aplay -q -D agc_test --period-size=" +
                            std::to_string(kPeriod) + " --buffer-size=" +
                            std::to_string(kBuffer) + " '" + path("in.wav") +
                            "'"),
            0);
  EXPECT_TRUE(read_file(path("out.raw")) ==
              processed(samples, 16, kChannels, kRate, kPeriod));
}

TEST_F(PluginClients, ArecordRecordsThroughThePlugin) {
  const size_t frames = 8 * kBuffer;
  const std::vector<char> input = test_audio(16, kChannels, kRate, 2 * frames);
  write_file(path("in.raw"), input.data(), input.size());
  const std::vector<char> raw = recorded("copy", frames);
  ASSERT_EQ(raw.size(), frames * kFrameBytes);
  EXPECT_TRUE(recorded("agc_alsa_plugin", frames) ==
              processed(raw, 16, kChannels, kRate, kPeriod));
}

// A plug above the plugin may ask it for any channel count; one beyond what
// the records count in 16 bits is refused at prepare, and aplay reports the
// failure rather than overflowing a buffer.
TEST_F(PluginClients, AplayThroughAPlugWithMoreChannelsThanTheRecordsHoldFails) {
  const std::vector<char> samples = test_audio(16, kChannels, kRate, kPeriod);
  const std::vector<char> wav = wav_file(samples);
  write_file(path("in.wav"), wav.data(), wav.size());
  for (const char *channels : {"65536", "65537", "131073"}) {
    SCOPED_TRACE(channels);
    const std::string config =
        "pcm.agc_test { type plug slave { pcm { type agc_alsa_plugin "
        "slave.pcm null } channels " + std::string(channels) + " } }";
    const int status = run(config, "aplay -q -D agc_test '" + path("in.wav") +
                                       "' 2>'" + path("aplay.log") + "'");
    ASSERT_TRUE(WIFEXITED(status)) << "aplay ended by a signal";
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::vector<char> log = read_file(path("aplay.log"));
    EXPECT_NE(std::string(log.begin(), log.end())
                  .find("Unsupported channel count " + std::string(channels) +
                        ". Supported channel counts are 1 to 65535"),
              std::string::npos);
  }
}

}  // namespace
