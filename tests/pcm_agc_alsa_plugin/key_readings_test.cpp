// SPDX-License-Identifier: BSD-3-Clause
// One reading of a key's value.  A word in the plugin's PCM block, which
// alsa-lib reads, and the same word given to the offline tool give the same
// value or are both refused; only a decimal integer that alsa-lib would
// read otherwise (a leading 0 makes it octal) is refused by the tool where
// the plugin, which sees no text, takes alsa-lib's value.  And the lines
// the tool prints for the plugin (--pcm-keys) read back through alsa-lib as
// the very parameters they were printed from.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "pcm_agc_alsa_plugin/parameter_keys.h"
#include "random_parameters.h"
#include "random_seed.h"

namespace {

// The configuration alsa-lib makes of `text`; null if it cannot.
snd_config_t *loaded(const std::string &text) {
  snd_config_t *top = nullptr;
  snd_input_t *in = nullptr;
  if (snd_config_top(&top) < 0) return nullptr;
  if (snd_input_buffer_open(&in, text.data(),
                            static_cast<ssize_t>(text.size())) < 0 ||
      snd_config_load(top, in) < 0) {
    if (in != nullptr) snd_input_close(in);
    snd_config_delete(top);
    return nullptr;
  }
  snd_input_close(in);
  return top;
}

struct reading {
  bool stored = false;
  agc::parameters parameters;
  std::string message;
};

// The word as the plugin gets it: read by alsa-lib from "key word".
reading in_the_pcm_block(const char *key, const char *word) {
  reading result;
  snd_config_t *top = loaded(std::string(key) + " " + word + "\n");
  snd_config_t *entry = nullptr;
  if (top == nullptr || snd_config_search(top, key, &entry) < 0) {
    ADD_FAILURE() << "alsa-lib cannot read " << key << " " << word;
    if (top != nullptr) snd_config_delete(top);
    return result;
  }
  char message[agc::tuning::kMessageSize] = "";
  result.stored = pcm_agc_alsa_plugin_read_parameter_key(
                      entry, key, result.parameters, message) ==
                  parameter_key_result::stored;
  result.message = message;
  snd_config_delete(top);
  return result;
}

reading on_the_command_line(const char *key, const char *word) {
  reading result;
  char message[agc::tuning::kMessageSize] = "";
  result.stored = agc::tuning::set_parameter_from_text(
      result.parameters, *agc::tuning::find_parameter(key), word, message);
  result.message = message;
  return result;
}

// Every word for every kind of key.
constexpr const char *kKeys[] = {"target_level", "max_gain", "dynamic_range",
                                 "above_target_time", "loudness_time"};
constexpr const char *kWords[] = {
    "-12", "0", "-0", "00", "007", "-012", "012", "0012", "-09", "08", "09",
    "0x0c", "-0x2d", "0X1F", "0x", "+5", "5.", "32.0", "-12.0", "1e+01",
    "0x1p-2", "010.5", "012e1", "-inf", "inf", "nan", "1e400", "1e-400",
    "9223372036854775807", "9223372036854775808", "4294967296", "0.5",
    "3600", "60", "0.01", "-1", "1s", ""};

// What alsa-lib reads otherwise than its writer meant: octal where the
// decimal was written, or a real number (an 8 or 9 after the 0) where an
// integer is expected.
bool read_otherwise(const std::string &key, const std::string &word) {
  const bool seconds = key.ends_with("_time");
  return word == "-012" || word == "012" || word == "0012" ||
         (!seconds && (word == "-09" || word == "08" || word == "09"));
}

// Where long has 32 bits, alsa-lib 1.2.8 reads a decimal integer beyond
// them into a long before it keeps it as a 64-bit one, so it keeps only
// the low 32 bits (4294967296 becomes 0): the plugin sees a value its user
// did not write, and no reading of the tool's can match it.
bool cut_by_alsa_lib(const std::string &word) {
  if (sizeof(long) >= sizeof(long long)) return false;
  errno = 0;
  char *end = nullptr;
  const long long value = std::strtoll(word.c_str(), &end, 0);
  return errno == 0 && *end == '\0' && end != word.c_str() &&
         (value > LONG_MAX || value < LONG_MIN);
}

TEST(KeyReadings, PcmBlockAndCommandLineReadEveryWordAlike) {
  for (const char *key : kKeys) {
    for (const char *word : kWords) {
      SCOPED_TRACE(std::string(key) + " " + word);
      const reading tool = on_the_command_line(key, word);
      if (read_otherwise(key, word)) {
        EXPECT_FALSE(tool.stored);
        EXPECT_EQ(tool.message,
                  std::string("Invalid ") + key + " " + word +
                      ": an ALSA configuration reads a leading 0 as octal; "
                      "write the number without it");
        continue;
      }
      if (*word == '\0') continue;  // no word in a PCM block
      if (cut_by_alsa_lib(word)) continue;
      const reading plugin = in_the_pcm_block(key, word);
      EXPECT_EQ(tool.stored, plugin.stored) << "plugin: " << plugin.message
                                            << "; tool: " << tool.message;
      EXPECT_TRUE(tool.parameters == plugin.parameters);
    }
  }
}

// Refusals show the word as the tool's user wrote it; the plugin shows the
// value alsa-lib read (it keeps no text of a number), a real number marked
// as one.
TEST(KeyReadings, RefusalsShowTheValueAsWrittenWhereTheTextIsKnown) {
  struct refusal {
    bool on_the_command_line;
    const char *key, *word, *message;
  };
  for (const refusal &c : {
           refusal{true, "target_level", "0x0c",
                   "Invalid target_level 0x0c: expected an integer from -120 "
                   "to 0 (dBFS)"},
           refusal{false, "target_level", "0x0c",
                   "Invalid target_level 12: expected an integer from -120 "
                   "to 0 (dBFS)"},
           refusal{true, "max_gain", "99999999999999999999",
                   "Invalid max_gain 99999999999999999999: expected an "
                   "integer from 0 to 120 (dB)"},
           refusal{false, "target_level", "-09",
                   "Invalid target_level -9.0: expected an integer from -120 "
                   "to 0 (dBFS)"},
           refusal{true, "target_level", "+5",
                   "Invalid target_level \"+5\": expected an integer from "
                   "-120 to 0 (dBFS)"}}) {
    const reading got = c.on_the_command_line
                            ? on_the_command_line(c.key, c.word)
                            : in_the_pcm_block(c.key, c.word);
    EXPECT_FALSE(got.stored) << c.word;
    EXPECT_EQ(got.message, c.message);
  }
}

// Parameters of every key in range, printed as PCM-block lines and read by
// alsa-lib and the plugin's key reading, are the same bit for bit.
TEST(KeyReadings, PcmKeyLinesReadBackThroughAlsaLib) {
  std::mt19937_64 random(agc::test::random_seed());
  for (int round = 0; round < 1000; ++round) {
    const agc::parameters printed = agc::test::random_parameters(random, round);
    char lines[1024];
    agc::tuning::format_pcm_block_lines(printed, lines, sizeof lines);
    snd_config_t *top = loaded(lines);
    ASSERT_NE(top, nullptr) << lines;
    agc::parameters read;
    snd_config_iterator_t position, next;
    snd_config_for_each(position, next, top) {
      snd_config_t *entry = snd_config_iterator_entry(position);
      const char *key = nullptr;
      snd_config_get_id(entry, &key);
      char message[agc::tuning::kMessageSize] = "";
      EXPECT_EQ(pcm_agc_alsa_plugin_read_parameter_key(entry, key, read, message),
                parameter_key_result::stored)
          << key << ": " << message;
    }
    snd_config_delete(top);
    ASSERT_TRUE(read == printed) << lines;
  }
}

}  // namespace
