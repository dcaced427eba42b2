// SPDX-License-Identifier: BSD-3-Clause
// The init callback as alsa-lib runs it: at the prepare that setting the
// hardware parameters makes, and at every later prepare.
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

const std::string kPlugin = "Tovi AGC alsa plugin";

// The exact debug line init logs when it builds a stream. For "PLAYBACK", "S16_LE", 48000 and 2 it
// ends in "stream = PLAYBACK, format = S16_LE, rate = 48000, channels = 2". Tests compare it
// whole, so a change of wording in the plugin must be made here too.
std::string initialize_line(const char *stream, const char *format,
                            unsigned int rate, unsigned int channels) {
  return "Initialize alsa plugin " + kPlugin + ", stream = " + stream +
         ", format = " + format + ", rate = " + std::to_string(rate) +
         ", channels = " + std::to_string(channels);
}

// Holds one open playback PCM of the plugin's type over a null slave. SetUp leaves the hardware
// parameters unset, so init has not run yet and each test starts it through set_hw_params.
class PluginInit : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(plugin_test::open_pcm(
                  &pcm_,
                  "pcm.agc { type agc_alsa_plugin slave.pcm { type null } }",
                  SND_PCM_STREAM_PLAYBACK),
              0);
    // Drops what the open recorded, so that a test's expected log lines begin with its own calls.
    seam::reset();
  }
  void TearDown() override {
    snd_pcm_close(pcm_);
    seam::reset();
  }

  // The plugin PCM's own time-stamp settings.
  void expect_monotonic_time_stamps() {
    snd_pcm_sw_params_t *params = nullptr;
    snd_pcm_sw_params_alloca(&params);
    ASSERT_EQ(snd_pcm_sw_params_current(pcm_, params), 0);
    // Both variables start at values other than the expected ones, so a getter that wrote nothing
    // would fail the checks below.
    snd_pcm_tstamp_t mode = SND_PCM_TSTAMP_NONE;
    snd_pcm_tstamp_type_t type = SND_PCM_TSTAMP_TYPE_GETTIMEOFDAY;
    snd_pcm_sw_params_get_tstamp_mode(params, &mode);
    snd_pcm_sw_params_get_tstamp_type(params, &type);
    EXPECT_EQ(mode, SND_PCM_TSTAMP_ENABLE);
    EXPECT_EQ(type, SND_PCM_TSTAMP_TYPE_MONOTONIC);
  }

  snd_pcm_t *pcm_ = nullptr;
};

struct accepted_stream {
  stream_format format;
  // The name init is expected to log for format.format, written out rather than asked of alsa-lib.
  const char *format_name;
  friend void PrintTo(const accepted_stream &stream, std::ostream *out) {
    *out << stream.format_name << " x" << stream.format.channels << " "
         << stream.format.rate;
  }
};

class PluginInitAccepts
    : public PluginInit,
      public testing::WithParamInterface<accepted_stream> {};

TEST_P(PluginInitAccepts, AndTurnsOnMonotonicTimeStamps) {
  const stream_format &format = GetParam().format;
  ASSERT_EQ(set_hw_params(pcm_, format), 0);
  // The whole log is compared: one line means that init built the stream once and reported no
  // error.
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<log_line>{
                {LOG_DEBUG, initialize_line("PLAYBACK", GetParam().format_name,
                                            format.rate, format.channels)}}));
  expect_monotonic_time_stamps();
}

// Each period lasts 20 ms and each buffer holds four: 882 frames at 44100 Hz, times 4, is 3528.
// The last case also covers non-interleaved access.
INSTANTIATE_TEST_SUITE_P(
    Streams, PluginInitAccepts,
    testing::Values(
        accepted_stream{{SND_PCM_FORMAT_S16_LE, 2, 48000,
                         SND_PCM_ACCESS_RW_INTERLEAVED, 960, 3840},
                        "S16_LE"},
        accepted_stream{{SND_PCM_FORMAT_S32_LE, 1, 8000,
                         SND_PCM_ACCESS_RW_INTERLEAVED, 160, 640},
                        "S32_LE"},
        accepted_stream{{SND_PCM_FORMAT_S16_LE, 6, 44100,
                         SND_PCM_ACCESS_RW_NONINTERLEAVED, 882, 3528},
                        "S16_LE"}),
    agc_test::printed_case_name());

TEST_F(PluginInit, LaterPreparesOnlySayItIsDone) {
  ASSERT_EQ(set_hw_params(pcm_, {}), 0);
  // Forgets the first init, so that the log and the call count below cover the two later calls
  // alone.
  seam::reset();
  EXPECT_EQ(snd_pcm_prepare(pcm_), 0);
  // snd_pcm_reset runs the init callback as well, hence the second "Already initialized" line.
  EXPECT_EQ(snd_pcm_reset(pcm_), 0);
  const log_line done = {LOG_DEBUG,
                         "Already initialized alsa plugin " + kPlugin};
  EXPECT_EQ(seam::syslog_lines(), (std::vector<log_line>{done, done}));
  EXPECT_EQ(seam::calls("snd_pcm_sw_params"), 0);
}

TEST_F(PluginInit, NewHardwareParametersBuildTheRecordsAgain) {
  ASSERT_EQ(set_hw_params(pcm_, {}), 0);
  seam::reset();
  // Differs from the first stream in format, channel count and rate, so records kept from before
  // would not fit it.
  const stream_format mono{SND_PCM_FORMAT_S32_LE, 1, 16000,
                           SND_PCM_ACCESS_RW_INTERLEAVED, 320, 1280};
  ASSERT_EQ(set_hw_params(pcm_, mono), 0);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<log_line>{
                {LOG_DEBUG, initialize_line("PLAYBACK", "S32_LE", 16000, 1)}}));
  // The rebuild applies the software parameters itself instead of relying on what the first init
  // set.
  EXPECT_EQ(seam::calls("snd_pcm_sw_params"), 1);
  expect_monotonic_time_stamps();
}

// `error` is what the named function is made to return, `result` what set_hw_params then returns.
// They differ only for snd_pcm_format_width, whose -EINVAL comes back as -1.
struct injected_failure {
  const char *function;
  int error;
  int result;
  std::string message;  // the error text of `error` follows
  friend void PrintTo(const injected_failure &failure, std::ostream *out) {
    *out << failure.function;
  }
};

class PluginInitFailure
    : public PluginInit,
      public testing::WithParamInterface<injected_failure> {};

TEST_P(PluginInitFailure, IsReportedAndReturned) {
  const injected_failure &failure = GetParam();
  // Must come before set_hw_params, since init runs inside that call.
  seam::fail_next(failure.function, failure.error);
  EXPECT_EQ(set_hw_params(pcm_, {}), failure.result);
  // The debug line comes first in every case, even when the width cannot be read: init announces
  // the stream before it makes any of these calls.
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<log_line>{
                {LOG_DEBUG, initialize_line("PLAYBACK", "S16_LE", 48000, 2)},
                {LOG_ERR, failure.message + snd_strerror(failure.error)}}));
  EXPECT_EQ(plugin_test::errors_missing_from_the_handler(),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PluginInitFailure,
    testing::Values(
        injected_failure{"snd_pcm_format_width", -EINVAL, -1,
                         "Unable to parse bit rate: "},
        injected_failure{"snd_pcm_sw_params_malloc", -ENOMEM, -ENOMEM,
                         "Unable to allocate pcm software parameters: "},
        injected_failure{"snd_pcm_sw_params_current", -EBADFD, -EBADFD,
                         "Unable to get current software parameters: "},
        injected_failure{"snd_pcm_sw_params_set_tstamp_mode", -EINVAL,
                         -EINVAL, "Unable to set time tstamp mode of pcm: "},
        injected_failure{"snd_pcm_sw_params_set_tstamp_type", -EINVAL,
                         -EINVAL, "Unable to set time tstamp type of pcm: "},
        injected_failure{"snd_pcm_sw_params", -EIO, -EIO,
                         "Unable to set software parameters: "}),
    agc_test::printed_case_name());

// A width that cannot be read builds nothing, so the next prepare tries
// again; a failure with the software parameters comes after the records are
// built, so the next prepare finds the instance initialised.
TEST_F(PluginInit, PrepareAfterAFailureDependsOnWhatWasBuilt) {
  seam::fail_next("snd_pcm_format_width", -EINVAL);
  ASSERT_EQ(set_hw_params(pcm_, {}), -1);
  seam::reset();
  seam::fail_next("snd_pcm_sw_params", -EIO);
  // The hardware parameters outlast the failed prepare, so a plain prepare is enough to run init
  // again. Getting -EIO shows that it went past the width this time and built the records.
  EXPECT_EQ(snd_pcm_prepare(pcm_), -EIO);
  seam::reset();
  // Succeeds on the records the failed prepare left behind; the single line below shows that
  // nothing was built again.
  EXPECT_EQ(snd_pcm_prepare(pcm_), 0);
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<log_line>{
                {LOG_DEBUG, "Already initialized alsa plugin " + kPlugin}}));
}

}  // namespace
