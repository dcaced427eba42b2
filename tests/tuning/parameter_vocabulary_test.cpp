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

#include "support/random_seed.h"
#include "tuning/parameter_vocabulary.h"

namespace {


struct word_case {
  const char *key;
  const char *text;
  const char *message;  // empty: accepted
};

class ParameterWords : public testing::TestWithParam<word_case> {};

TEST_P(ParameterWords, AreReadAsTheConfigurationReadsThem) {
  const word_case &c = GetParam();
  const agc::tuning::parameter_spec *spec = agc::tuning::find_parameter(c.key);
  ASSERT_NE(spec, nullptr);
  agc::parameters parameters;
  char message[agc::tuning::kMessageSize] = "";
  const bool accepted =
      agc::tuning::set_parameter_from_text(parameters, *spec, c.text, message);
  EXPECT_EQ(accepted, *c.message == '\0');
  EXPECT_STREQ(accepted ? "" : message, c.message);
}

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
        word_case{"max_gain", "99999999999999999999",
                  "Invalid max_gain 1e+20: expected an integer from 0 to 120 (dB)"},
        word_case{"dynamic_range", "-60", ""},
        word_case{"above_target_time", "0.01", ""},
        word_case{"above_target_time", "3600", ""},
        word_case{"above_target_time", "3600.001",
                  "Invalid above_target_time 3600.001: expected seconds from 0.01 to 3600"},
        word_case{"below_target_time", "0.0099",
                  "Invalid below_target_time 0.0099: expected seconds from 0.01 to 3600"},
        word_case{"below_threshold_time", "nan",
                  "Invalid below_threshold_time nan: expected seconds from 0.01 to 3600"},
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
                  "Invalid loudness_time 60.5: expected seconds from 0.01 to 60"}));

// Each of the levelling's keys turns it on; a refused value does not.
TEST(LevellingKeys, AnyOfThemTurnsTheLevellingOn) {
  for (const char *key : {"loudness_target", "speech_margin", "rest_gain",
                          "rest_time", "loudness_time"}) {
    const agc::tuning::parameter_spec *spec = agc::tuning::find_parameter(key);
    ASSERT_NE(spec, nullptr) << key;
    agc::parameters parameters;
    char message[agc::tuning::kMessageSize];
    EXPECT_FALSE(agc::tuning::set_parameter_from_text(parameters, *spec,
                                                      "100000", message));
    EXPECT_FALSE(parameters.levelling) << key;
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
  ASSERT_TRUE(agc::tuning::set_parameter_from_text(parameters, *max_gain, "9",
                                                   message));
  EXPECT_FALSE(parameters.levelling);
}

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
  EXPECT_EQ(agc::tuning::format_pcm_block_lines(agc::parameters{}, short_buffer,
                                               sizeof short_buffer),
            length);
  EXPECT_STREQ(short_buffer, "\ttarget_l");
}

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
               "\tspeech_margin 6\n\trest_gain 0\n\trest_time 10\n"
               "\tloudness_time 0.4\n");
}

// Any times in range, printed and read back word by word, are the same
// single-precision values, bit for bit.
TEST(PcmBlockLines, ReadBackAsTheParametersTheyWerePrintedFrom) {
  std::mt19937_64 random(agc::test::random_seed());
  std::uniform_real_distribution<float> seconds(0.01f, 3600.0f);
  std::uniform_int_distribution<int> level(-120, 0);
  std::uniform_int_distribution<int> loudness(-60, -3), margin(1, 40),
      rest(-40, 60);
  for (int round = 0; round < 2000; ++round) {
    agc::parameters printed;
    printed.target_level_db = level(random);
    printed.threshold_db = std::min(level(random), -1);
    printed.clip_level_db = level(random);
    printed.max_gain_db = static_cast<uint32_t>(-level(random));
    printed.dynamic_range_db = level(random) / 2;
    printed.above_target_seconds = seconds(random);
    printed.below_target_seconds = round == 0 ? 0.01f : seconds(random) / 1000.0f + 0.01f;
    printed.below_threshold_seconds = round == 0 ? 3600.0f : seconds(random);
    if (round % 2 == 1) {
      printed.levelling = true;
      printed.loudness_target_db = loudness(random);
      printed.speech_margin_db = margin(random);
      printed.rest_gain_db = rest(random);
      printed.rest_seconds = seconds(random);
      printed.loudness_seconds = std::min(60.0f, seconds(random) / 61.0f + 0.01f);
    }

    char lines[512];
    agc::tuning::format_pcm_block_lines(printed, lines, sizeof lines);
    agc::parameters read;
    std::istringstream words(lines);
    std::string key, value;
    while (words >> key >> value) {
      const agc::tuning::parameter_spec *spec = agc::tuning::find_parameter(key.c_str());
      ASSERT_NE(spec, nullptr) << key;
      char message[agc::tuning::kMessageSize];
      ASSERT_TRUE(agc::tuning::set_parameter_from_text(read, *spec, value.c_str(), message))
          << message;
    }
    ASSERT_TRUE(read == printed) << lines;
  }
}

}  // namespace
