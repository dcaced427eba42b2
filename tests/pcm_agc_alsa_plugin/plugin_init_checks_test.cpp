// SPDX-License-Identifier: BSD-3-Clause
// Init's own checks of the stream, called directly: alsa-lib no longer lets
// another format or rate through to a prepare, since the plugin declares its
// formats and refuses other rates at hw_params, but init must still refuse
// what it cannot process, building nothing; and what it builds for a
// stream it accepts.
#include <errno.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_seam.h"
#include "alsa_seam.h"
#include "common/plugin_name.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "private_data_storage.h"
#include "support/case_name.h"

namespace {

using seam::log_line;

struct refused_stream {
  snd_pcm_format_t format;
  unsigned int rate;
  std::string message;
  unsigned int channels = 2;
  friend void PrintTo(const refused_stream &stream, std::ostream *out) {
    *out << snd_pcm_format_name(stream.format) << " " << stream.rate << " "
         << stream.channels;
  }
};

// The handle record of a playback stream over `pcm` with fresh private
// data, as alsa-lib hands it to init.
snd_pcm_extplug_t handle_record(snd_pcm_t *pcm, snd_pcm_format_t format,
                                unsigned int rate, unsigned int channels) {
  snd_pcm_extplug_t ext{};
  ext.name = AGC_PLUGIN_NAME;
  ext.pcm = pcm;
  ext.stream = SND_PCM_STREAM_PLAYBACK;
  ext.format = format;
  ext.rate = rate;
  ext.channels = channels;
  ext.private_data = pcm_agc_alsa_plugin_new_private_data();
  return ext;
}

class PluginInitChecks : public testing::TestWithParam<refused_stream> {};

TEST_P(PluginInitChecks, RefuseWithTheirMessageAndBuildNothing) {
  const refused_stream &stream = GetParam();
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(snd_pcm_open(&pcm, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
  snd_pcm_extplug_t ext =
      handle_record(pcm, stream.format, stream.rate, stream.channels);
  private_data *data = static_cast<private_data *>(ext.private_data);
  seam::reset();
  EXPECT_EQ(pcm_agc_alsa_plugin_init(&ext), -EINVAL);
  EXPECT_EQ(data->agc_state, nullptr);
  const std::vector<log_line> &lines = seam::syslog_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], (log_line{LOG_ERR, stream.message}));
  ASSERT_EQ(seam::alsa_errors().size(), 1u);
  EXPECT_EQ(seam::alsa_errors()[0].text, stream.message);
  pcm_agc_alsa_plugin_free_private_data(data);
  snd_pcm_close(pcm);
  seam::reset();
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PluginInitChecks,
    testing::Values(
        refused_stream{SND_PCM_FORMAT_S20_LE, 48000,
                       "Unsupported format S20_LE. Supported formats are "
                       "S32_LE, S24_LE, S24_3LE and S16_LE"},
        // The format is checked first.
        refused_stream{SND_PCM_FORMAT_FLOAT_LE, 4000,
                       "Unsupported format FLOAT_LE. Supported formats are "
                       "S32_LE, S24_LE, S24_3LE and S16_LE"},
        refused_stream{SND_PCM_FORMAT_S16_LE, 4000,
                       "Unsupported sample rate 4000 Hz. Supported sample "
                       "rates are 8000 to 192000 Hz"},
        refused_stream{SND_PCM_FORMAT_S32_LE, 192001,
                       "Unsupported sample rate 192001 Hz. Supported sample "
                       "rates are 8000 to 192000 Hz"},
        // The records count channels in 16 bits: 65537 would be 1.
        refused_stream{SND_PCM_FORMAT_S16_LE, 48000,
                       "Unsupported channel count 65536. Supported channel "
                       "counts are 1 to 65535",
                       65536},
        refused_stream{SND_PCM_FORMAT_S32_LE, 8000,
                       "Unsupported channel count 65537. Supported channel "
                       "counts are 1 to 65535",
                       65537},
        refused_stream{SND_PCM_FORMAT_S16_LE, 44100,
                       "Unsupported channel count 4294967295. Supported "
                       "channel counts are 1 to 65535",
                       4294967295u},
        refused_stream{SND_PCM_FORMAT_S16_LE, 48000,
                       "Unsupported channel count 0. Supported channel "
                       "counts are 1 to 65535",
                       0}),
    agc_test::printed_case_name());

// New hardware parameters after a first init: a channel count that wraps to
// the records' one in 16 bits is a different stream, refused, not the one
// the records were built for.
TEST(PluginInitChannels, CountThatWrapsToTheRecordsOneIsNotTakenForIt) {
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(snd_pcm_open(&pcm, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
  snd_pcm_extplug_t ext = handle_record(pcm, SND_PCM_FORMAT_S16_LE, 48000, 1);
  private_data *data = static_cast<private_data *>(ext.private_data);
  pcm_agc_alsa_plugin_init(&ext);  // the records, for one channel
  ASSERT_NE(data->agc_state, nullptr);
  ext.channels = 65537;
  seam::reset();
  EXPECT_EQ(pcm_agc_alsa_plugin_init(&ext), -EINVAL);
  EXPECT_EQ(data->agc_state, nullptr);
  EXPECT_EQ(seam::alsa_errors().size(), 1u);
  pcm_agc_alsa_plugin_free_private_data(data);
  snd_pcm_close(pcm);
  seam::reset();
}

}  // namespace

namespace {

struct built_stream {
  snd_pcm_stream_t direction;
  snd_pcm_access_t access;
  uint32_t rewind_windows;
  bool history;  // a rewind history is built
  friend void PrintTo(const built_stream &s, std::ostream *out) {
    *out << snd_pcm_stream_name(s.direction) << " "
         << snd_pcm_access_name(s.access) << ", " << s.rewind_windows
         << " rewind windows";
  }
};

class PluginInitBuilds : public testing::TestWithParam<built_stream> {};

// A rewind history for a stream that keeps windows; the staging area
// whole whatever the layouts, so that no layout changes the windows.
TEST_P(PluginInitBuilds, AHistoryOnlyWhenItKeepsWindows) {
  const built_stream &s = GetParam();
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(snd_pcm_open(&pcm, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
  snd_pcm_extplug_t ext = handle_record(pcm, SND_PCM_FORMAT_S16_LE, 48000, 2);
  ext.stream = s.direction;
  private_data *data = static_cast<private_data *>(ext.private_data);
  private_data_storage *storage = storage_of(data);
  storage->parameters.rewind_windows = s.rewind_windows;
  storage->buffer_frames = 4800;
  storage->access = s.access;
  // The null PCM has no hardware parameters, so the time stamps cannot be
  // set; the records are built before that.
  pcm_agc_alsa_plugin_init(&ext);
  ASSERT_NE(data->agc_state, nullptr);
  EXPECT_EQ(storage->rewinds != nullptr, s.history);
  EXPECT_NE(storage->staging.output, nullptr);
  EXPECT_NE(storage->staging.input, nullptr);
  pcm_agc_alsa_plugin_free_private_data(data);
  snd_pcm_close(pcm);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PluginInitBuilds,
    testing::Values(
        built_stream{SND_PCM_STREAM_PLAYBACK, SND_PCM_ACCESS_RW_INTERLEAVED,
                     agc::chain::kRewindWindows, true},
        built_stream{SND_PCM_STREAM_CAPTURE, SND_PCM_ACCESS_MMAP_INTERLEAVED,
                     4, true},
        built_stream{SND_PCM_STREAM_PLAYBACK, SND_PCM_ACCESS_RW_INTERLEAVED, 0,
                     false},
        built_stream{SND_PCM_STREAM_CAPTURE, SND_PCM_ACCESS_RW_NONINTERLEAVED,
                     0, false}),
    agc_test::printed_case_name());

}  // namespace

namespace {

struct wide_stream {
  snd_pcm_format_t format;
  unsigned int channels;
  bool history;  // whether one window of history fits
  friend void PrintTo(const wide_stream &s, std::ostream *out) {
    *out << s.channels << " channels " << snd_pcm_format_name(s.format);
  }
};

class PluginInitWideStream : public testing::TestWithParam<wide_stream> {};

// The rewind history is the stream's largest allocation but for the
// staging area: it keeps fewer windows for a wide stream, none when one
// window would take more than its bound, and the stream runs either way.
TEST_P(PluginInitWideStream, KeepsItsRewindHistoryWithinItsBound) {
  const wide_stream &s = GetParam();
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(snd_pcm_open(&pcm, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
  snd_pcm_extplug_t ext = handle_record(pcm, s.format, 48000, s.channels);
  private_data *data = static_cast<private_data *>(ext.private_data);
  private_data_storage *storage = storage_of(data);
  storage->buffer_frames = 96000;
  pcm_agc_alsa_plugin_init(&ext);
  ASSERT_NE(data->agc_state, nullptr);
  EXPECT_EQ(storage->rewinds != nullptr, s.history);
  // Built again for a new buffer size, on its own.
  storage->buffer_frames = 192000;
  allocation::start();
  pcm_agc_alsa_plugin_init(&ext);
  allocation::stop();
  EXPECT_LE(allocation::largest(), agc::chain::kRewindHistoryMostBytes);
  EXPECT_EQ(storage->rewinds != nullptr, s.history);
  pcm_agc_alsa_plugin_free_private_data(data);
  snd_pcm_close(pcm);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, PluginInitWideStream,
    testing::Values(wide_stream{SND_PCM_FORMAT_S16_LE, 2, true},
                    wide_stream{SND_PCM_FORMAT_S32_LE, 64, true},
                    wide_stream{SND_PCM_FORMAT_S32_LE, 2048, true},
                    wide_stream{SND_PCM_FORMAT_S32_LE, 65535, false}),
    agc_test::printed_case_name());

}  // namespace
