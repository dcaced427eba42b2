// SPDX-License-Identifier: BSD-3-Clause
// PCMs of the plugin's type whose slave leads back to a PCM of the same
// type: alsa-lib counts no hops through an external plugin, so the plugin
// itself refuses to nest deeper than a few levels, instead of recursing
// until the stack overflows.  Chains of a few instances still open.
#include <errno.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "plugin_test_support.h"
#include "support/case_name.h"

namespace {

using plugin_test::open_descriptors;
using plugin_test::open_pcm;

const char kNestingRefused[] =
    " leads back to Tovi AGC alsa plugin: more than 8 nested opens";

class PluginNesting : public testing::TestWithParam<const char *> {
 protected:
  void TearDown() override { seam::reset(); }
};

TEST_P(PluginNesting, SlaveLeadingBackIsRefusedWithLoopError) {
  const int descriptors = open_descriptors();
  seam::reset();
  snd_pcm_t *pcm = nullptr;
  EXPECT_EQ(open_pcm(&pcm, GetParam(), SND_PCM_STREAM_PLAYBACK), -ELOOP);
  EXPECT_EQ(pcm, nullptr);
  size_t refusals = 0, failed_creations = 0;
  for (const seam::log_line &line : seam::syslog_lines()) {
    if (line.text.starts_with("Slave of ") && line.text.ends_with(kNestingRefused)) {
      ++refusals;
      EXPECT_EQ(line.priority, LOG_ERR);
    }
    // Once, for the PCM the application opened, not once per level.
    if (line.text.starts_with("Unable to create external alsa plugin ")) {
      ++failed_creations;
      EXPECT_EQ(line.text, "Unable to create external alsa plugin agc: " +
                               std::string(snd_strerror(-ELOOP)));
    }
  }
  EXPECT_EQ(refusals, 1u);
  EXPECT_EQ(failed_creations, 1u);
  // Every instance opened on the way down is closed again.
  EXPECT_EQ(open_descriptors(), descriptors);

  // The count of nested opens is back at zero: a chain opens.
  ASSERT_EQ(open_pcm(&pcm,
                     "pcm.agc { type agc_alsa_plugin slave.pcm middle }\n"
                     "pcm.middle { type agc_alsa_plugin slave.pcm { type plug "
                     "slave.pcm last } }\n"
                     "pcm.last { type agc_alsa_plugin slave.pcm { type null } }",
                     SND_PCM_STREAM_PLAYBACK),
            0);
  snd_pcm_close(pcm);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, PluginNesting,
    testing::Values(
        "pcm.agc { type agc_alsa_plugin slave.pcm agc }",
        "pcm.agc { type agc_alsa_plugin slave.pcm b }\n"
        "pcm.b { type agc_alsa_plugin slave.pcm agc }",
        "pcm.agc { type agc_alsa_plugin slave.pcm { type plug slave.pcm agc } }",
        "pcm.agc { type agc_alsa_plugin slave { pcm { type plug slave.pcm { "
        "type copy slave.pcm agc } } } }",
        "pcm.agc { @args [ SLAVE ] @args.SLAVE { type string default agc }\n"
        "  type agc_alsa_plugin slave.pcm $SLAVE }"),
    agc_test::printed_case_name());

}  // namespace
