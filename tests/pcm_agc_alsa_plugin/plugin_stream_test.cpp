// SPDX-License-Identifier: BSD-3-Clause
// Audio through the plugin as alsa-lib moves it: played into a file slave,
// whose file holds what reached the slave, and captured from a file slave's
// input file.  The switch is not configured, so processing is on.
#include <errno.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "alsa_seam.h"
#include "plugin_test_support.h"
#include "support/case_name.h"

namespace {

using plugin_test::processed;
using plugin_test::scratch_dir;
using plugin_test::set_hw_params;
using plugin_test::stream_format;
using plugin_test::test_audio;

unsigned int bits_of(const stream_format &format) {
  return static_cast<unsigned int>(snd_pcm_format_width(format.format));
}

size_t frame_bytes(const stream_format &format) {
  return format.channels * bits_of(format) / 8;
}

// Plays or captures `frames` frames in periods, interleaved or one buffer per
// channel as the access asks.
snd_pcm_sframes_t move_periods(snd_pcm_t *pcm, const stream_format &format,
                               char *data, size_t frames) {
  const size_t bytes = frame_bytes(format);
  const size_t sample = bytes / format.channels;
  const bool capture = snd_pcm_stream(pcm) == SND_PCM_STREAM_CAPTURE;
  for (size_t done = 0; done < frames; done += format.period) {
    const snd_pcm_uframes_t period = format.period;
    snd_pcm_sframes_t moved;
    if (format.access == SND_PCM_ACCESS_RW_INTERLEAVED) {
      char *block = data + done * bytes;
      moved = capture ? snd_pcm_readi(pcm, block, period)
                      : snd_pcm_writei(pcm, block, period);
    } else {
      std::vector<std::vector<char>> channels(
          format.channels, std::vector<char>(period * sample));
      for (size_t frame = 0; frame < period; ++frame) {
        for (unsigned int c = 0; c < format.channels; ++c) {
          memcpy(&channels[c][frame * sample],
                 data + (done + frame) * bytes + c * sample, sample);
        }
      }
      std::vector<void *> buffers;
      for (auto &channel : channels) buffers.push_back(channel.data());
      moved = capture ? snd_pcm_readn(pcm, buffers.data(), period)
                      : snd_pcm_writen(pcm, buffers.data(), period);
      for (size_t frame = 0; frame < period; ++frame) {
        for (unsigned int c = 0; c < format.channels; ++c) {
          memcpy(data + (done + frame) * bytes + c * sample,
                 &channels[c][frame * sample], sample);
        }
      }
    }
    if (moved != static_cast<snd_pcm_sframes_t>(period)) return moved;
  }
  return static_cast<snd_pcm_sframes_t>(frames);
}

// A file slave writes what passes it to `file`; on capture it reads
// `infile` and writes what it delivers to `file` too.
std::string file_slave(const std::string &file, const std::string &infile = "") {
  std::string slave =
      "{ type file slave.pcm { type null } file \"" + file + "\" format raw";
  if (!infile.empty()) slave += " infile \"" + infile + "\"";
  return slave + " }";
}

// What arrives at the file when `input` is played through `pcm_type`.
std::vector<char> played(const char *pcm_type, const stream_format &format,
                         std::vector<char> input) {
  scratch_dir dir;
  snd_pcm_t *pcm = nullptr;
  const std::string out = dir.path("out.raw");
  EXPECT_EQ(plugin_test::open_pcm(&pcm,
                                  std::string("pcm.under_test { type ") +
                                      pcm_type + " slave.pcm " +
                                      file_slave(out) + " }",
                                  SND_PCM_STREAM_PLAYBACK, "under_test"),
            0);
  if (pcm == nullptr) return {};
  EXPECT_EQ(set_hw_params(pcm, format), 0);
  const size_t frames = input.size() / frame_bytes(format);
  const std::vector<char> original = input;
  EXPECT_EQ(move_periods(pcm, format, input.data(), frames),
            static_cast<snd_pcm_sframes_t>(frames));
  snd_pcm_close(pcm);
  // The application's buffer is its own: playing it leaves it as it was.
  EXPECT_TRUE(input == original) << "the played buffer was written to";
  return plugin_test::read_file(out);
}

// What `pcm_type` delivers when capturing from a file slave reading `input`.
// The file slave hands some parts of its buffer again without refilling
// them; a copy PCM between them gives the plugin a source that is refilled
// on every read.
std::vector<char> captured(const char *pcm_type, const stream_format &format,
                           const std::vector<char> &input, size_t frames) {
  scratch_dir dir;
  const std::string in = dir.path("in.raw");
  plugin_test::write_file(in, input.data(), input.size());
  snd_pcm_t *pcm = nullptr;
  EXPECT_EQ(plugin_test::open_pcm(
                &pcm,
                std::string("pcm.under_test { type ") + pcm_type +
                    " slave.pcm { type copy slave.pcm " +
                    file_slave(dir.path("delivered.raw"), in) + " } }",
                SND_PCM_STREAM_CAPTURE, "under_test"),
            0);
  if (pcm == nullptr) return {};
  EXPECT_EQ(set_hw_params(pcm, format), 0);
  std::vector<char> output(frames * frame_bytes(format));
  EXPECT_EQ(snd_pcm_start(pcm), 0);
  EXPECT_EQ(move_periods(pcm, format, output.data(), frames),
            static_cast<snd_pcm_sframes_t>(frames));
  snd_pcm_close(pcm);
  return output;
}

struct stream_case {
  stream_format format;
  friend void PrintTo(const stream_case &c, std::ostream *out) {
    *out << snd_pcm_format_name(c.format.format) << " x" << c.format.channels
         << " " << c.format.rate << " "
         << snd_pcm_access_name(c.format.access);
  }
};

class PluginStream : public testing::TestWithParam<stream_case> {
 protected:
  void SetUp() override { seam::reset(); }
  void TearDown() override { seam::reset(); }
};

// Periods are whole analysis windows (10 ms), so the blocks alsa-lib hands
// the transfer end where windows end, however it cuts them.
TEST_P(PluginStream, PlaybackReachesTheSlaveProcessed) {
  const stream_format &format = GetParam().format;
  const std::vector<char> input =
      test_audio(bits_of(format), format.channels, format.rate, format.rate);
  EXPECT_EQ(played("agc_alsa_plugin", format, input),
            processed(input, bits_of(format), format.channels, format.rate,
                      format.period));
}

// The file slave does not deliver its input file in order on capture; what
// it delivers is the same for the same sizes, so the plugin's capture is
// compared with the processed capture of a plugin that only copies.
TEST_P(PluginStream, CaptureIsProcessedOnItsWayToTheApplication) {
  const stream_format &format = GetParam().format;
  const size_t frames = format.rate;
  const std::vector<char> input = test_audio(bits_of(format), format.channels,
                                             format.rate, 2 * frames);
  const std::vector<char> raw = captured("copy", format, input, frames);
  EXPECT_EQ(captured("agc_alsa_plugin", format, input, frames),
            processed(raw, bits_of(format), format.channels, format.rate,
                      format.period));
}

// New hardware parameters on the same PCM start a new stream: what reaches
// the slave after the change is processed as by fresh records of the new
// width, channel count and rate.
TEST(PluginStreamChange, NewHardwareParametersStartAFreshStream) {
  const stream_format first{SND_PCM_FORMAT_S16_LE, 2, 48000,
                            SND_PCM_ACCESS_RW_INTERLEAVED, 960, 3840};
  const stream_format second{SND_PCM_FORMAT_S32_LE, 1, 16000,
                             SND_PCM_ACCESS_RW_NONINTERLEAVED, 320, 1280};
  scratch_dir dir;
  const std::string out = dir.path("out.raw");
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(plugin_test::open_pcm(&pcm,
                                  "pcm.under_test { type agc_alsa_plugin "
                                  "slave.pcm " + file_slave(out) + " }",
                                  SND_PCM_STREAM_PLAYBACK, "under_test"),
            0);
  std::vector<char> expected;
  for (const stream_format &format : {first, second}) {
    std::vector<char> input =
        test_audio(bits_of(format), format.channels, format.rate,
                   format.rate / 2);
    const std::vector<char> reference =
        processed(input, bits_of(format), format.channels, format.rate,
                  format.period);
    expected.insert(expected.end(), reference.begin(), reference.end());
    ASSERT_EQ(set_hw_params(pcm, format), 0);
    const size_t frames = input.size() / frame_bytes(format);
    EXPECT_EQ(move_periods(pcm, format, input.data(), frames),
              static_cast<snd_pcm_sframes_t>(frames));
    EXPECT_EQ(snd_pcm_drain(pcm), 0);
  }
  snd_pcm_close(pcm);
  EXPECT_TRUE(plugin_test::read_file(out) == expected);
}

// Stream bytes made with integer arithmetic alone, the same on every host:
// a square wave with noise on it, loud, quiet, silent and loud again by
// turns of a quarter second, written little-endian.
std::vector<char> integer_audio(unsigned int bits, unsigned int channels,
                                unsigned int rate, size_t frames) {
  const int32_t full_scale = bits == 16 ? 32767 : 2147483647;
  const int32_t divisors[] = {2, 300, 0, 3, 5000};
  const int noise_shift = bits == 16 ? 20 : 4;
  uint32_t noise = 2463534242u;
  std::vector<int32_t> samples(frames * channels);
  for (size_t frame = 0; frame < frames; ++frame) {
    const int32_t divisor = divisors[(frame / (rate / 4)) % std::size(divisors)];
    for (unsigned int c = 0; c < channels; ++c) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      if (divisor == 0) continue;
      const int32_t square =
          (frame / (40 + 8 * c)) % 2 == 0 ? full_scale / divisor
                                          : -full_scale / divisor;
      samples[frame * channels + c] =
          square + (static_cast<int32_t>(noise) >> noise_shift);
    }
  }
  return plugin_test::stream_bytes(samples, bits);
}

uint64_t fnv1a(const std::vector<char> &bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (char byte : bytes) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
  }
  return hash;
}

// The stream's samples are little-endian whatever the host's byte order:
// the same input bytes reach a file slave as the same output bytes on every
// machine.  The digests are those of an x86-64 build.
TEST(PluginStreamBytes, SameBytesOnEveryHost) {
  const struct {
    stream_format format;
    uint64_t input;
    uint64_t output;
  } cases[] = {
      {{SND_PCM_FORMAT_S16_LE, 2, 48000, SND_PCM_ACCESS_RW_INTERLEAVED, 960,
        3840},
       0x45276a156ff5aaa0u, 0x86ae33f674527b9eu},
      {{SND_PCM_FORMAT_S32_LE, 1, 16000, SND_PCM_ACCESS_RW_NONINTERLEAVED, 320,
        1280},
       0x83e8d12a0a716645u, 0x244fae15f5def3a0u},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(snd_pcm_format_name(c.format.format));
    const std::vector<char> input = integer_audio(
        bits_of(c.format), c.format.channels, c.format.rate, 2 * c.format.rate);
    EXPECT_EQ(fnv1a(input), c.input);
    EXPECT_EQ(fnv1a(played("agc_alsa_plugin", c.format, input)), c.output);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PluginStream,
    testing::Values(
        stream_case{{SND_PCM_FORMAT_S16_LE, 2, 48000,
                     SND_PCM_ACCESS_RW_INTERLEAVED, 960, 3840}},
        stream_case{{SND_PCM_FORMAT_S32_LE, 1, 8000,
                     SND_PCM_ACCESS_RW_INTERLEAVED, 160, 640}},
        stream_case{{SND_PCM_FORMAT_S16_LE, 3, 44100,
                     SND_PCM_ACCESS_RW_NONINTERLEAVED, 882, 3528}},
        stream_case{{SND_PCM_FORMAT_S32_LE, 2, 16000,
                     SND_PCM_ACCESS_RW_NONINTERLEAVED, 320, 1280}}),
    agc_test::printed_case_name());

}  // namespace
