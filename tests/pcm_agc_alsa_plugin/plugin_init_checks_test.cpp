// Init's own checks of the stream, called directly: alsa-lib no longer lets
// another format or rate through to a prepare, since the plugin declares its
// formats and refuses other rates at hw_params, but init must still refuse
// what it cannot process, building nothing.
#include <errno.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "common/plugin_name.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"

namespace {

using seam::log_line;

struct refused_stream {
  snd_pcm_format_t format;
  unsigned int rate;
  std::string message;
  friend void PrintTo(const refused_stream &stream, std::ostream *out) {
    *out << snd_pcm_format_name(stream.format) << " " << stream.rate;
  }
};

class PluginInitChecks : public testing::TestWithParam<refused_stream> {};

TEST_P(PluginInitChecks, RefuseWithTheirMessageAndBuildNothing) {
  const refused_stream &stream = GetParam();
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(snd_pcm_open(&pcm, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
  snd_pcm_extplug_t ext{};
  ext.name = AGC_PLUGIN_NAME;
  ext.pcm = pcm;
  ext.stream = SND_PCM_STREAM_PLAYBACK;
  ext.format = stream.format;
  ext.rate = stream.rate;
  ext.channels = 2;
  private_data *data = pcm_agc_alsa_plugin_new_private_data();
  ext.private_data = data;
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
        refused_stream{SND_PCM_FORMAT_S24_LE, 48000,
                       "Unsupported format S24_LE. Supported formats are "
                       "S32_LE and S16_LE"},
        // The format is checked first.
        refused_stream{SND_PCM_FORMAT_FLOAT_LE, 22050,
                       "Unsupported format FLOAT_LE. Supported formats are "
                       "S32_LE and S16_LE"},
        refused_stream{SND_PCM_FORMAT_S16_LE, 22050,
                       "Unsupported sample rate 22050 Hz. Supported sample "
                       "rates are 48 kHz,      44.1 kHz, 32 kHz, 16 kHz and "
                       "8 kHz"}));

}  // namespace
