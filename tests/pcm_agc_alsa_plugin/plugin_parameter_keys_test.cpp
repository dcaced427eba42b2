// SPDX-License-Identifier: BSD-3-Clause
// The gain control's parameters and the rewind history's size as keys of
// the plugin's PCM block, through alsa-lib: played into a file slave, the
// output equals the signal core run with the same parameters; bad values
// refuse the open with a message that names the key, the value and the
// range.
#include <errno.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "plugin_test_support.h"
#include "support/case_name.h"

namespace {

using plugin_test::scratch_dir;
using plugin_test::stream_format;

constexpr size_t kFrames = 48000;  // about, in whole periods

// The keys as text and the parameters they should lead to. The two are written by hand and have to
// agree, because the test compares the plugin's output for the one with the signal core's output
// for the other. GoogleTest finds PrintTo through the argument's type.
struct keyed_stream {
  const char *keys;
  agc::parameters parameters;
  stream_format format;
  bool default_output = false;  // the keys set every parameter as default
  friend void PrintTo(const keyed_stream &c, std::ostream *out) {
    *out << c.keys << " (" << snd_pcm_format_name(c.format.format) << " x"
         << c.format.channels << " " << c.format.rate << ")";
  }
};

// Starts from the default parameters and changes only what the case names, so keys left out of the
// text stay at their defaults on both sides. The argument is a plain function pointer: a lambda
// passed here cannot capture anything.
agc::parameters with(void (*change)(agc::parameters &)) {
  agc::parameters p;
  change(p);
  return p;
}

stream_format format(snd_pcm_format_t sample_format, unsigned int channels,
                     unsigned int rate, snd_pcm_uframes_t period) {
  stream_format f;
  f.format = sample_format;
  f.channels = channels;
  f.rate = rate;
  f.period = period;
  // Four periods to a buffer, for example 3840 frames for a period of 960.
  f.buffer = 4 * period;
  return f;
}

// The seam's records are shared by the whole process, so they are cleared on both sides of a test:
// leftovers of an earlier one would count as this stream's messages.
class PluginParameterKeys : public testing::TestWithParam<keyed_stream> {
 protected:
  void SetUp() override { seam::reset(); }
  void TearDown() override { seam::reset(); }
};

TEST_P(PluginParameterKeys, GiveTheSignalCoreRunWithTheirValues) {
  const keyed_stream &c = GetParam();
  // The width is 16 for S16_LE and 32 for S32_LE. Both formats fill their container, which the
  // frame size below relies on; a format with padding, such as S24_LE, would need the physical
  // width there.
  const unsigned int bits =
      static_cast<unsigned int>(snd_pcm_format_width(c.format.format));
  // The integer division drops the incomplete period at the end: a period of 1050 gives 45
  // periods, 47250 frames. The other periods in the table divide 48000 evenly.
  const size_t frames = kFrames / c.format.period * c.format.period;
  // The same bytes go to the plugin and to the signal core, so a difference in the output can only
  // come from the processing.
  const std::vector<char> input =
      plugin_test::test_audio(bits, c.format.channels, c.format.rate, frames);

  scratch_dir dir;
  const std::string out = dir.path("out.raw");
  snd_pcm_t *pcm = nullptr;
  // The file slave stores what the plugin hands down, and the null PCM below it needs no sound
  // card. The raw format adds no header, so the file can be compared byte for byte.
  ASSERT_EQ(plugin_test::open_pcm(
                &pcm,
                std::string("pcm.agc { type agc_alsa_plugin ") + c.keys +
                    " slave.pcm { type file slave.pcm { type null } file \"" +
                    out + "\" format raw } }",
                SND_PCM_STREAM_PLAYBACK),
            0);
  ASSERT_EQ(plugin_test::set_hw_params(pcm, c.format), 0);
  // Two channels of 16 bits make 4 bytes per frame, two of 32 bits make 8.
  const size_t frame_bytes = c.format.channels * bits / 8;
  // One period per write, the same block size that the signal core is given below. A short write
  // ends the test, as the offsets of the following writes would no longer match.
  for (size_t done = 0; done < frames; done += c.format.period) {
    ASSERT_EQ(snd_pcm_writei(pcm, input.data() + done * frame_bytes,
                             c.format.period),
              static_cast<snd_pcm_sframes_t>(c.format.period));
  }
  // The file is read only after the close, so that nothing still held back on the way to it is
  // missed.
  snd_pcm_close(pcm);

  const std::vector<char> written = plugin_test::read_file(out);
  // The reference runs with the parameters from the struct, not with the key text, so a key that
  // is read wrongly or applied to another parameter shows up as a difference.
  const std::vector<char> expected =
      plugin_test::processed(input, bits, c.format.channels, c.format.rate,
                             c.format.period, c.parameters);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print both vectors, and these hold
  // up to 378000 bytes (47250 frames of 8 bytes).
  EXPECT_TRUE(written == expected) << "the output differs from the signal core's";
  // The keys took effect: the defaults give other samples (except for the
  // blocks that leave every parameter at its default).
  EXPECT_EQ(written == plugin_test::processed(input, bits, c.format.channels,
                                              c.format.rate, c.format.period),
            c.default_output);
  // Only lines of error priority fail the test; messages of other priorities are allowed.
  for (const seam::log_line &line : seam::syslog_lines()) {
    EXPECT_NE(line.priority, LOG_ERR) << line.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, PluginParameterKeys,
    testing::Values(
        keyed_stream{"threshold -45 max_gain 30",
                     with([](agc::parameters &p) {
                       // The period of 960 frames lasts 20 ms at 48000 Hz and divides the stream
                       // into 50 writes.
                       p.threshold_db = -45;
                       p.max_gain_db = 30;
                     }),
                     format(SND_PCM_FORMAT_S16_LE, 2, 48000, 960)},
        keyed_stream{"target_level -18 above_target_time 1 below_target_time 0.1",
                     with([](agc::parameters &p) {
                       // Mixes an integer key with two time keys, one written as a whole number
                       // and one as a fraction: both spellings have to be accepted as seconds.
                       p.target_level_db = -18;
                       p.above_target_seconds = 1.0f;
                       p.below_target_seconds = 0.1f;
                     }),
                     format(SND_PCM_FORMAT_S32_LE, 1, 16000, 160)},
        keyed_stream{"clip_level -3 below_threshold_time 0.5 dynamic_range 6 "
                     "threshold -40",
                     with([](agc::parameters &p) {
                       // A dynamic range other than 0 is paired with a threshold below 0, since
                       // the pair of 6 and 0 is refused (see the table of refused values). 250
                       // frames at 8000 Hz last 31.25 ms, a period that is no whole number of
                       // milliseconds.
                       p.clip_level_db = -3;
                       p.below_threshold_seconds = 0.5f;
                       p.dynamic_range_db = 6;
                       p.threshold_db = -40;
                     }),
                     format(SND_PCM_FORMAT_S16_LE, 1, 8000, 250)},
        keyed_stream{"target_level -6 threshold -60 clip_level -2 max_gain 40 "
                     "above_target_time 0.25 below_target_time 2 "
                     "below_threshold_time 10 dynamic_range -6",
                     with([](agc::parameters &p) {
                       // Sets each of the eight gain control keys to something other than its
                       // default, so keys that get in each other's way would show. The dynamic
                       // range is negative here, the other half of its span from -60 to 60.
                       p.target_level_db = -6;
                       p.threshold_db = -60;
                       p.clip_level_db = -2;
                       p.max_gain_db = 40;
                       p.above_target_seconds = 0.25f;
                       p.below_target_seconds = 2.0f;
                       p.below_threshold_seconds = 10.0f;
                       p.dynamic_range_db = -6;
                     }),
                     format(SND_PCM_FORMAT_S32_LE, 2, 44100, 1050)},
        // The rewind history's size changes nothing for a stream that is
        // never rewound.
        keyed_stream{"rewind_windows 0", agc::parameters{},
                     format(SND_PCM_FORMAT_S16_LE, 2, 48000, 960), true},
        // show_gain 0 is a block without the key.
        keyed_stream{"show_gain 0", agc::parameters{},
                     format(SND_PCM_FORMAT_S16_LE, 2, 48000, 960), true},
        keyed_stream{"rewind_windows 11 threshold -45",
                     with([](agc::parameters &p) { p.threshold_db = -45; }),
                     format(SND_PCM_FORMAT_S32_LE, 1, 16000, 1000)},
        // Every key at its default, as agc_process --pcm-keys prints them:
        // the same bytes as a block without keys.
        keyed_stream{"target_level -12 threshold -80 clip_level -1 max_gain 60 "
                     "above_target_time 0.4 below_target_time 0.04 "
                     "below_threshold_time 3 dynamic_range 0",
                     agc::parameters{},
                     format(SND_PCM_FORMAT_S16_LE, 2, 48000, 6000), true}),
    agc_test::printed_case_name());

// The message is the complete text expected in the system log, not a part of it, so a change in
// the plugin's wording has to be repeated here.
struct refused_value {
  const char *keys;
  const char *message;
  friend void PrintTo(const refused_value &r, std::ostream *out) {
    *out << r.keys;
  }
};

class PluginParameterRefusal : public testing::TestWithParam<refused_value> {
 protected:
  void SetUp() override { seam::reset(); }
  void TearDown() override { seam::reset(); }
};

// Refused before the slave is opened (the one named cannot be), with the
// message in the system log and through alsa-lib's error handler, and
// nothing left open.
TEST_P(PluginParameterRefusal, FailsTheOpenNamingKeyValueAndRange) {
  // Counted before the open and compared at the end, so a descriptor that a refused open leaves
  // behind fails the test.
  const int descriptors = plugin_test::open_descriptors();
  snd_pcm_t *pcm = nullptr;
  // The slave key stands in front of the keys under test: the plugin comes across a slave it could
  // try before it meets the bad value, and must still refuse with -EINVAL.
  EXPECT_EQ(plugin_test::open_pcm(
                &pcm,
                std::string("pcm.agc { type agc_alsa_plugin slave.pcm nosuchpcm ") +
                    GetParam().keys + " }",
                SND_PCM_STREAM_PLAYBACK),
            -EINVAL);
  // The handle was null before the call, so this shows that the failed open stored nothing in it.
  EXPECT_EQ(pcm, nullptr);
  // Comparing the whole list also checks the count: a second line, such as a general message about
  // the failed creation, would fail the test as much as a wrong text.
  EXPECT_EQ(seam::syslog_lines(),
            (std::vector<seam::log_line>{{LOG_ERR, GetParam().message}}));
  // An empty result means that no error in the system log was missing from what alsa-lib's handler
  // received.
  EXPECT_EQ(plugin_test::errors_missing_from_the_handler(),
            std::vector<std::string>{});
  EXPECT_EQ(plugin_test::open_descriptors(), descriptors);
}

// Many values lie one step outside their range, such as 1 and -121 for -120 to 0, 61 for -60 to
// 60, or 33 and -1 for 0 to 32, so a bound that is off by one shows. Others have the wrong type: a
// real, a string or a compound where an integer is expected. In the case of dynamic_range 6 with
// threshold 0 each value is within its own range and only the combination is refused.
INSTANTIATE_TEST_SUITE_P(
    Values, PluginParameterRefusal,
    testing::Values(
        refused_value{"target_level 1",
                      "Invalid target_level 1: expected an integer from -120 "
                      "to 0 (dBFS)"},
        refused_value{"threshold -121",
                      "Invalid threshold -121: expected an integer from -120 "
                      "to 0 (dBFS)"},
        refused_value{"clip_level 3",
                      "Invalid clip_level 3: expected an integer from -120 to "
                      "0 (dBFS)"},
        refused_value{"max_gain -6",
                      "Invalid max_gain -6: expected an integer from 0 to 120 "
                      "(dB)"},
        refused_value{"dynamic_range 61",
                      "Invalid dynamic_range 61: expected an integer from -60 "
                      "to 60 (dB)"},
        refused_value{"target_level -12.5",
                      "Invalid target_level -12.5: expected an integer from "
                      "-120 to 0 (dBFS)"},
        refused_value{"max_gain \"60\"",
                      "Invalid max_gain \"60\": expected an integer from 0 to "
                      "120 (dB)"},
        refused_value{"threshold { level -45 }",
                      "Invalid threshold (a compound): expected an integer "
                      "from -120 to 0 (dBFS)"},
        refused_value{"above_target_time 0",
                      "Invalid above_target_time 0: expected seconds from "
                      "0.01 to 3600"},
        refused_value{"below_target_time -0.04",
                      "Invalid below_target_time -0.04: expected seconds "
                      "from 0.01 to 3600"},
        refused_value{"below_threshold_time 3601",
                      "Invalid below_threshold_time 3601: expected seconds "
                      "from 0.01 to 3600"},
        refused_value{"below_threshold_time 0.005",
                      "Invalid below_threshold_time 0.005: expected seconds "
                      "from 0.01 to 3600"},
        refused_value{"above_target_time fast",
                      "Invalid above_target_time \"fast\": expected seconds "
                      "from 0.01 to 3600"},
        // The value's text is shown, never used as a format.
        refused_value{"above_target_time \"%s%n\"",
                      "Invalid above_target_time \"%s%n\": expected seconds "
                      "from 0.01 to 3600"},
        refused_value{"dynamic_range 6 threshold 0",
                      "Invalid dynamic_range 6: needs a threshold below 0 dBFS "
                      "(threshold is 0)"},
        refused_value{"rewind_windows 33",
                      "Invalid rewind_windows 33: expected an integer from 0 "
                      "to 32"},
        refused_value{"rewind_windows -1",
                      "Invalid rewind_windows -1: expected an integer from 0 "
                      "to 32"},
        refused_value{"rewind_windows 4.5",
                      "Invalid rewind_windows 4.5: expected an integer from 0 "
                      "to 32"},
        // A real number is shown as one, as the gain control's keys show it.
        refused_value{"show_gain 2",
                      "Invalid show_gain 2: expected an integer from 0 to 1"},
        refused_value{"show_gain on",
                      "Invalid show_gain \"on\": expected an integer from 0 "
                      "to 1"},
        refused_value{"rewind_windows 32.0",
                      "Invalid rewind_windows 32.0: expected an integer from "
                      "0 to 32"},
        // alsa-lib reads 08 (no octal number) as the real 8.0, and 0x0c
        // as 12; the plugin sees only what alsa-lib read.
        refused_value{"max_gain 08",
                      "Invalid max_gain 8.0: expected an integer from 0 to "
                      "120 (dB)"},
        refused_value{"target_level 0x0c",
                      "Invalid target_level 12: expected an integer from -120 "
                      "to 0 (dBFS)"},
        refused_value{"rewind_windows \"8\"",
                      "Invalid rewind_windows \"8\": expected an integer from "
                      "0 to 32"},
        refused_value{"rewind_windows { windows 8 }",
                      "Invalid rewind_windows (a compound): expected an "
                      "integer from 0 to 32"},
        // The walk stops at the first bad value.
        refused_value{"max_gain 200 colour red",
                      "Invalid max_gain 200: expected an integer from 0 to "
                      "120 (dB)"}),
    agc_test::printed_case_name());

}  // namespace
