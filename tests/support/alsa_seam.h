// SPDX-License-Identifier: BSD-3-Clause
// Test-side seams around the real alsa-lib and the C library, linked into
// the test executables (never into the product):
//  - a failure can be armed for one alsa-lib function; the next call made
//    from outside alsa-lib itself (from the code under test) returns the
//    armed error instead of calling the real function;
//  - the value a switch element read returns can be armed the same way, for
//    tests that have no sound card;
//  - every syslog line and every alsa-lib error-handler report is recorded.
#ifndef AGC_TESTS_SUPPORT_ALSA_SEAM_H
#define AGC_TESTS_SUPPORT_ALSA_SEAM_H

#include <alsa/asoundlib.h>

#include <ostream>
#include <string>
#include <vector>

namespace seam {

struct log_line {
  int priority;
  std::string text;
  bool operator==(const log_line &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const log_line &line) {
  return out << "{" << line.priority << ", \"" << line.text << "\"}";
}

struct alsa_error {
  std::string function;
  std::string text;
  bool operator==(const alsa_error &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const alsa_error &error) {
  return out << "{" << error.function << ", \"" << error.text << "\"}";
}

// Makes the next call of `function` from the code under test return `error`.
void fail_next(const std::string &function, int error);
// Makes the reads of switch elements from the code under test succeed with
// member 0 set to the given values in turn, the last one repeating; an empty
// list lets the reads reach the real card.
void set_switch_reads(std::vector<bool> values);
// Calls of `function` made from the code under test so far.
int calls(const std::string &function);

// Forgets armed failures, switch values, call counts and recorded lines.
void reset();

const std::vector<log_line> &syslog_lines();
const std::vector<alsa_error> &alsa_errors();

}  // namespace seam

// ALSA configuration from text, as a top-level node the caller owns.
snd_config_t *config_from_text(const std::string &text);

// The configuration node at `key` in `root` (which keeps owning it).
snd_config_t *config_node(snd_config_t *root, const std::string &key);

#endif
