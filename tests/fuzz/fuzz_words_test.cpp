// SPDX-License-Identifier: BSD-3-Clause
// The configuration fuzzer finds its way into the plugin's keys only if its
// dictionary and its seeds name them: every key of the PCM block must be a
// word of the dictionary and of at least one seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tuning/parameter_vocabulary.h"

namespace {

std::string contents(const std::filesystem::path &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> pcm_block_keys() {
  std::vector<std::string> keys{"slave", "control", "comment", "hint"};
  for (const agc::tuning::parameter_spec &spec : agc::tuning::kParameterSpecs) {
    keys.emplace_back(spec.key);
  }
  return keys;
}

TEST(ConfigFuzzerWords, DictionaryNamesEveryKey) {
  const std::string dictionary =
      contents(std::filesystem::path(AGC_FUZZ_DIR) / "config_fuzzer.dict");
  for (const std::string &key : pcm_block_keys()) {
    EXPECT_NE(dictionary.find("\n\"" + key + "\"\n"), std::string::npos)
        << key;
  }
}

TEST(ConfigFuzzerWords, SeedsNameEveryKey) {
  std::string seeds;
  for (const auto &seed : std::filesystem::directory_iterator(
           std::filesystem::path(AGC_FUZZ_DIR) / "corpus/config_fuzzer")) {
    seeds += " " + contents(seed.path()) + " ";
  }
  for (const std::string &key : pcm_block_keys()) {
    bool named = false;
    for (size_t at = seeds.find(key); at != std::string::npos && !named;
         at = seeds.find(key, at + 1)) {
      const char before = seeds[at - 1], after = seeds[at + key.size()];
      named = !isalnum(static_cast<unsigned char>(before)) && before != '_' &&
              !isalnum(static_cast<unsigned char>(after)) && after != '_';
    }
    EXPECT_TRUE(named) << key;
  }
}

}  // namespace
