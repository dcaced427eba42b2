// SPDX-License-Identifier: BSD-3-Clause
// The parameters' vocabulary on its own: words of the command line read as
// a configuration file reads them, and the PCM-block lines, which must read
// back as the very parameters they were printed from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "support/case_name.h"
#include "support/random_parameters.h"
#include "support/random_seed.h"
#include "tuning/parameter_vocabulary.h"

namespace {


// Checks the reading of parameter words and the printing of parameters as lines, then both
// together. A table of words goes through find_parameter and set_parameter_from_text, which must
// give the expected verdict and the exact message. Separate tests cover what one word cannot show:
// the levelling turned on as a side effect, a rule between two keys, and the printed text. The
// last test prints random parameters and reads them back into a default set.
struct word_case {
  const char *key;
  const char *text;
  const char *message;  // empty: accepted
  // printed_case_name makes the test's name from this: "target_level 1 refused" becomes
  // target_level_1_refused. gtest needs the names to be unique, and a plus sign is lost: a refused
  // "5" beside the refused "+5" of target_level would collide.
  friend void PrintTo(const word_case &c, std::ostream *out) {
    *out << c.key << " " << c.text << (c.message[0] == '\0' ? "" : " refused");
  }
};

class ParameterWords : public testing::TestWithParam<word_case> {};

TEST_P(ParameterWords, AreReadAsTheConfigurationReadsThem) {
  const word_case &c = GetParam();
  const agc::tuning::parameter_spec *spec = agc::tuning::find_parameter(c.key);
  // Fatal, because spec is dereferenced below.
  ASSERT_NE(spec, nullptr);
  agc::parameters parameters;
  char message[agc::tuning::kMessageSize] = "";
  const bool accepted =
      agc::tuning::set_parameter_from_text(parameters, *spec, c.text, message);
  EXPECT_EQ(accepted, *c.message == '\0');
  // For an accepted word the buffer's content is ignored and the expected text must be empty, so a
  // word wrongly accepted fails here showing the message it should have drawn.
  EXPECT_STREQ(accepted ? "" : message, c.message);
}

// Many entries sit on a bound or just past it. Others fix how a word is read: -0x2d is -45 and in
// range, 0x0c is 12 and refused for its range, and -012 would be -10 in octal, so its leading 0 is
// refused. 007 passes, being 7 in either base. Messages show a word read as a number bare, and one
// that is only text (+5, 1s, the empty word) in quotes.
INSTANTIATE_TEST_SUITE_P(
    Words, ParameterWords,
    testing::Values(
        word_case{"target_level", "-120", ""},
        word_case{"target_level", "0", ""},
        word_case{"target_level", "1",
                  "Invalid target_level 1: expected an integer from -120 to 0 (dBFS)"},
        word_case{"target_level", "-12.0",
                  "Invalid target_level -12.0: expected an integer from -120 to 0 (dBFS)"},
        word_case{"max_gain", "", "Invalid max_gain \"\": expected an integer from 0 to 120 (dB)"},
        // Shown as written, not as the number it was read as.
        word_case{"max_gain", "99999999999999999999",
                  "Invalid max_gain 99999999999999999999: expected an integer from 0 to 120 (dB)"},
        // Read as alsa-lib reads the word in a PCM block: base 0 for an
        // integer, and a decimal integer it would read otherwise refused.
        word_case{"target_level", "-0x2d", ""},
        word_case{"target_level", "0x0c",
                  "Invalid target_level 0x0c: expected an integer from -120 to 0 (dBFS)"},
        word_case{"target_level", "-012",
                  "Invalid target_level -012: an ALSA configuration reads a leading 0 as octal; write the number without it"},
        word_case{"target_level", "-09",
                  "Invalid target_level -09: an ALSA configuration reads a leading 0 as octal; write the number without it"},
        word_case{"above_target_time", "012",
                  "Invalid above_target_time 012: an ALSA configuration reads a leading 0 as octal; write the number without it"},
        word_case{"above_target_time", "09", ""},
        word_case{"max_gain", "007", ""},
        word_case{"target_level", "+5",
                  "Invalid target_level \"+5\": expected an integer from -120 to 0 (dBFS)"},
        word_case{"dynamic_range", "-60", ""},
        word_case{"above_target_time", "0.01", ""},
        word_case{"above_target_time", "3600", ""},
        word_case{"above_target_time", "3600.001",
                  "Invalid above_target_time 3600.001: expected seconds from 0.01 to 3600"},
        word_case{"below_target_time", "0.0099",
                  "Invalid below_target_time 0.0099: expected seconds from 0.01 to 3600"},
        // alsa-lib reads nan as text (no number starts with n).
        word_case{"below_threshold_time", "nan",
                  "Invalid below_threshold_time \"nan\": expected seconds from 0.01 to 3600"},
        word_case{"below_threshold_time", "1s",
                  "Invalid below_threshold_time \"1s\": expected seconds from 0.01 to 3600"},
        word_case{"loudness_target", "-60", ""},
        word_case{"loudness_target", "-2",
                  "Invalid loudness_target -2: expected an integer from -60 to -3 (dBFS)"},
        word_case{"speech_margin", "0",
                  "Invalid speech_margin 0: expected an integer from 1 to 40 (dB)"},
        word_case{"rest_gain", "-40", ""},
        word_case{"rest_gain", "61",
                  "Invalid rest_gain 61: expected an integer from -40 to 60 (dB)"},
        word_case{"rest_time", "3600", ""},
        word_case{"loudness_time", "60.5",
                  "Invalid loudness_time 60.5: expected seconds from 0.01 to 60"}),
    agc_test::printed_case_name());

// Each of the levelling's keys turns it on; a refused value does not.
TEST(LevellingKeys, AnyOfThemTurnsTheLevellingOn) {
  for (const char *key : {"loudness_target", "speech_margin", "rest_gain",
                          "rest_time", "loudness_time"}) {
    const agc::tuning::parameter_spec *spec = agc::tuning::find_parameter(key);
    ASSERT_NE(spec, nullptr) << key;
    agc::parameters parameters;
    char message[agc::tuning::kMessageSize];
    // 100000 is above the upper bound of all five keys, the highest of which is 3600, for
    // rest_time.
    EXPECT_FALSE(agc::tuning::set_parameter_from_text(parameters, *spec,
                                                      "100000", message));
    EXPECT_FALSE(parameters.levelling) << key;
    // No single value is tried for all five: -6 fits loudness_target and rest_gain, while the
    // other three keys need a positive number and go on to 6.
    EXPECT_TRUE(agc::tuning::set_parameter_from_text(parameters, *spec, "-6",
                                                     message) ||
                agc::tuning::set_parameter_from_text(parameters, *spec, "6",
                                                     message))
        << key;
    EXPECT_TRUE(parameters.levelling) << key;
  }
  const agc::tuning::parameter_spec *max_gain =
      agc::tuning::find_parameter("max_gain");
  agc::parameters parameters;
  char message[agc::tuning::kMessageSize];
  // The counterpart: a key that is not one of the five must leave the levelling off.
  ASSERT_TRUE(agc::tuning::set_parameter_from_text(parameters, *max_gain, "9",
                                                   message));
  EXPECT_FALSE(parameters.levelling);
}

// A range of -6 passes with the default threshold of -80 and fails once the threshold is 0. A
// range of 0 then passes with that same threshold, so the rule binds only when a dynamic range is
// set.
TEST(ParameterSet, DynamicRangeNeedsAThresholdBelowFullScale) {
  agc::parameters parameters;
  char message[agc::tuning::kMessageSize];
  parameters.dynamic_range_db = -6;
  EXPECT_TRUE(agc::tuning::check_parameters(parameters, message));
  parameters.threshold_db = 0;
  EXPECT_FALSE(agc::tuning::check_parameters(parameters, message));
  EXPECT_STREQ(message,
               "Invalid dynamic_range -6: needs a threshold below 0 dBFS "
               "(threshold is 0)");
  parameters.dynamic_range_db = 0;
  EXPECT_TRUE(agc::tuning::check_parameters(parameters, message));
}

// Pins the default values as well as the order and format of the lines, so a changed default has
// to be changed here and in the next test.
TEST(PcmBlockLines, OfTheDefaultsSpellEveryKey) {
  char lines[512];
  const size_t length =
      agc::tuning::format_pcm_block_lines(agc::parameters{}, lines, sizeof lines);
  EXPECT_STREQ(lines,
               "\ttarget_level -12\n\tthreshold -80\n\tclip_level -1\n"
               "\tmax_gain 60\n\tabove_target_time 0.4\n"
               "\tbelow_target_time 0.04\n\tbelow_threshold_time 3\n"
               "\tdynamic_range 0\n");
  EXPECT_EQ(length, std::strlen(lines));
  // A short buffer is cut and terminated; the length is still the whole.
  char short_buffer[10];
  // As with snprintf, ten bytes hold nine characters (a tab and "target_l") and the terminator,
  // and the result does not count the terminator.
  EXPECT_EQ(agc::tuning::format_pcm_block_lines(agc::parameters{}, short_buffer,
                                               sizeof short_buffer),
            length);
  EXPECT_STREQ(short_buffer, "\ttarget_l");
}

// Only the flag is set, so the five added lines show the levelling's own defaults, after the same
// eight lines as without it.
TEST(PcmBlockLines, SpellTheLevellingsKeysOnlyWhenItIsOn) {
  agc::parameters levelling;
  levelling.levelling = true;
  char lines[512];
  agc::tuning::format_pcm_block_lines(levelling, lines, sizeof lines);
  EXPECT_STREQ(lines,
               "\ttarget_level -12\n\tthreshold -80\n\tclip_level -1\n"
               "\tmax_gain 60\n\tabove_target_time 0.4\n"
               "\tbelow_target_time 0.04\n\tbelow_threshold_time 3\n"
               "\tdynamic_range 0\n\tloudness_target -23\n"
               "\tspeech_margin 3\n\trest_gain 0\n\trest_time 10\n"
               "\tloudness_time 0.4\n");
}

// Any times in range, printed and read back word by word, are the same
// single-precision values, bit for bit.
TEST(PcmBlockLines, ReadBackAsTheParametersTheyWerePrintedFrom) {
  std::mt19937_64 random(agc::test::random_seed());
  for (int round = 0; round < 2000; ++round) {
    const agc::parameters printed = agc::test::random_parameters(random, round);
    char lines[512];
    agc::tuning::format_pcm_block_lines(printed, lines, sizeof lines);
    // Starts from the defaults, so a drawn value that was not printed shows up as a difference.
    // The levelling flag has no line of its own: in odd rounds it comes back on because reading
    // any of its five keys sets it.
    agc::parameters read;
    std::istringstream words(lines);
    std::string key, value;
    // No key or value contains a space, so splitting at whitespace gives them in pairs.
    while (words >> key >> value) {
      const agc::tuning::parameter_spec *spec = agc::tuning::find_parameter(key.c_str());
      ASSERT_NE(spec, nullptr) << key;
      char message[agc::tuning::kMessageSize];
      ASSERT_TRUE(agc::tuning::set_parameter_from_text(read, *spec, value.c_str(), message))
          << message;
    }
    // An exact comparison: a time printed with too few digits would read back as a neighbouring
    // float and fail here. The first failing round ends the test and shows its lines.
    ASSERT_TRUE(read == printed) << lines;
  }
}

}  // namespace
