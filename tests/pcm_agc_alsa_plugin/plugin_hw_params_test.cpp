// SPDX-License-Identifier: BSD-3-Clause
// What the plugin lets alsa-lib negotiate: the formats it declares, the
// rates it refuses when the hardware parameters are set, and what a plug
// above it makes of that.
#include <errno.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "plugin_test_support.h"
#include "support/case_name.h"

namespace {

using plugin_test::set_hw_params;
using plugin_test::stream_format;
using seam::log_line;

std::string rate_message(unsigned int rate) {
  return "Unsupported sample rate " + std::to_string(rate) +
         " Hz. Supported sample rates are 8000 to 192000 Hz";
}

// Over a null slave, which takes every format and rate itself, and under a
// bare plug named "plug".
constexpr char kPcms[] =
    "pcm.agc { type agc_alsa_plugin slave.pcm { type null } }\n"
    "pcm.plug { type plug slave.pcm agc }\n"
    "pcm.plug48k { type plug slave { pcm agc rate 48000 } }\n";

class PluginNegotiation : public testing::Test {
 protected:
  void SetUp() override { seam::reset(); }
  void TearDown() override {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    seam::reset();
  }
  void open(const char *name) {
    ASSERT_EQ(plugin_test::open_pcm(&pcm_, kPcms, SND_PCM_STREAM_PLAYBACK,
                                    name),
              0);
  }
  snd_pcm_t *pcm_ = nullptr;
};

TEST_F(PluginNegotiation, OffersOnlyTheFormatsItProcesses) {
  open("agc");
  snd_pcm_hw_params_t *params = nullptr;
  snd_pcm_hw_params_alloca(&params);
  ASSERT_EQ(snd_pcm_hw_params_any(pcm_, params), 0);
  std::vector<std::string> offered;
  for (int format = 0; format <= SND_PCM_FORMAT_LAST; ++format) {
    if (snd_pcm_hw_params_test_format(
            pcm_, params, static_cast<snd_pcm_format_t>(format)) == 0) {
      offered.push_back(
          snd_pcm_format_name(static_cast<snd_pcm_format_t>(format)));
    }
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"S16_LE", "S24_LE", "S32_LE",
                                               "S24_3LE"}));
}

struct rate_case {
  unsigned int rate;
  bool accepted;
};

class PluginRates : public PluginNegotiation,
                    public testing::WithParamInterface<rate_case> {};

// A refused rate fails snd_pcm_hw_params, before any prepare, and says why
// through the system log and alsa-lib's error handler.
TEST_P(PluginRates, AreCheckedWhenTheHardwareParametersAreSet) {
  open("agc");
  const rate_case &rate = GetParam();
  stream_format format;
  format.rate = rate.rate;
  EXPECT_EQ(set_hw_params(pcm_, format), rate.accepted ? 0 : -EINVAL);
  if (rate.accepted) {
    EXPECT_EQ(snd_pcm_state(pcm_), SND_PCM_STATE_PREPARED);
    return;
  }
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<log_line>{{LOG_ERR, rate_message(rate.rate)}}));
  EXPECT_EQ(plugin_test::errors_missing_from_the_handler(),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rates, PluginRates,
                         testing::Values(rate_case{7999, false},
                                         rate_case{8000, true},
                                         rate_case{11025, true},
                                         rate_case{16000, true},
                                         rate_case{22050, true},
                                         rate_case{44100, true},
                                         rate_case{48000, true},
                                         rate_case{96000, true},
                                         rate_case{192000, true},
                                         rate_case{192001, false}),
                         [](const auto &rate_info) {
                           return std::to_string(rate_info.param.rate);
                         });

struct plug_case {
  const char *pcm;
  snd_pcm_format_t client_format;
  unsigned int client_rate;
  int result;
  const char *plugin_format;  // what init saw, when it ran
  unsigned int plugin_rate;
  friend void PrintTo(const plug_case &plug, std::ostream *out) {
    *out << plug.pcm << " " << snd_pcm_format_name(plug.client_format) << " "
         << plug.client_rate;
  }
};

class PlugAbovePlugin : public PluginNegotiation,
                        public testing::WithParamInterface<plug_case> {};

// A bare plug converts any format to one the plugin declares, and passes
// the rate on: every rate from 8000 to 192000 Hz plays through it, and
// below or above that the plug needs a rate of its own to convert to.
TEST_P(PlugAbovePlugin, ConvertsToWhatThePluginTakes) {
  const plug_case &plug = GetParam();
  open(plug.pcm);
  stream_format format;
  format.format = plug.client_format;
  format.channels = 1;
  format.rate = plug.client_rate;
  format.period = plug.client_rate / 50;
  format.buffer = format.period * 4;
  ASSERT_EQ(set_hw_params(pcm_, format), plug.result);
  std::vector<log_line> errors, initialized;
  for (const log_line &line : seam::syslog_lines()) {
    (line.priority == LOG_ERR ? errors : initialized).push_back(line);
  }
  if (plug.result < 0) {
    EXPECT_EQ(errors, (std::vector<log_line>{
                          {LOG_ERR, rate_message(plug.client_rate)}}));
    return;
  }
  EXPECT_EQ(errors, std::vector<log_line>{});
  EXPECT_EQ(initialized,
            (std::vector<log_line>{
                {LOG_DEBUG,
                 "Initialize alsa plugin Tovi AGC alsa plugin, stream = "
                 "PLAYBACK, format = " +
                     std::string(plug.plugin_format) +
                     ", rate = " + std::to_string(plug.plugin_rate) +
                     ", channels = 1"}}));
  // And the stream plays: two periods go through the plug and the plugin.
  std::vector<char> frames(static_cast<size_t>(
      snd_pcm_format_size(plug.client_format, 2 * format.period)));
  snd_pcm_format_set_silence(plug.client_format, frames.data(),
                             2 * format.period);
  EXPECT_EQ(snd_pcm_writei(pcm_, frames.data(), 2 * format.period),
            static_cast<snd_pcm_sframes_t>(2 * format.period));
}

INSTANTIATE_TEST_SUITE_P(
    Clients, PlugAbovePlugin,
    testing::Values(
        plug_case{"plug", SND_PCM_FORMAT_U8, 48000, 0, "S16_LE", 48000},
        plug_case{"plug", SND_PCM_FORMAT_S24_3LE, 44100, 0, "S24_3LE", 44100},
        plug_case{"plug", SND_PCM_FORMAT_S24_LE, 32000, 0, "S24_LE", 32000},
        plug_case{"plug", SND_PCM_FORMAT_FLOAT_LE, 16000, 0, "S32_LE", 16000},
        plug_case{"plug", SND_PCM_FORMAT_S16_BE, 8000, 0, "S16_LE", 8000},
        plug_case{"plug", SND_PCM_FORMAT_U8, 11025, 0, "S16_LE", 11025},
        plug_case{"plug", SND_PCM_FORMAT_U8, 22050, 0, "S16_LE", 22050},
        plug_case{"plug", SND_PCM_FORMAT_S16_LE, 24000, 0, "S16_LE", 24000},
        plug_case{"plug", SND_PCM_FORMAT_FLOAT_LE, 88200, 0, "S32_LE", 88200},
        plug_case{"plug", SND_PCM_FORMAT_S24_3LE, 96000, 0, "S24_3LE", 96000},
        plug_case{"plug", SND_PCM_FORMAT_S32_LE, 192000, 0, "S32_LE", 192000},
        plug_case{"plug", SND_PCM_FORMAT_U8, 4000, -EINVAL, nullptr, 0},
        plug_case{"plug48k", SND_PCM_FORMAT_U8, 4000, 0, "S16_LE", 48000},
        plug_case{"plug48k", SND_PCM_FORMAT_FLOAT_LE, 11025, 0, "S32_LE",
                  48000}),
    agc_test::printed_case_name());

}  // namespace
