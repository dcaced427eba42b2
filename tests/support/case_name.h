// SPDX-License-Identifier: BSD-3-Clause
// Names for the cases of parameterised tests, so that a test's name says
// the case it runs ("PluginRates.AreChecked.../22050_Hz_refused") rather
// than its index.
#ifndef AGC_TESTS_SUPPORT_CASE_NAME_H
#define AGC_TESTS_SUPPORT_CASE_NAME_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace agc_test {

// `text` as a test name may hold it: letters and digits, a minus sign
// before a digit as "minus", every run of other characters (escapes such
// as \n included) one '_', none at either end; "empty" for a text without
// letters or digits.
inline std::string test_name_from(const std::string &text) {
  std::string name;
  bool gap = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    const bool digit_follows =
        i + 1 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if (std::isalnum(ch) || (ch == '-' && digit_follows)) {
      if (gap && !name.empty()) name += '_';
      name += ch == '-' ? std::string("minus") : std::string(1, text[i]);
      gap = false;
    } else {
      if (ch == '\\') ++i;  // the escaped character goes with it
      gap = true;
    }
  }
  return name.empty() ? "empty" : name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P that names each case by
// what gtest prints of it (its PrintTo, or the text of a string case).
struct printed_case_name {
  template <typename Param>
  std::string operator()(const testing::TestParamInfo<Param> &info) const {
    return test_name_from(testing::PrintToString(info.param));
  }
};

}  // namespace agc_test

#endif
