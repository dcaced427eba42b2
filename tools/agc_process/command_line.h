// SPDX-License-Identifier: BSD-3-Clause
// The program's options, parsed with CLI11.
#ifndef AGC_PROCESS_COMMAND_LINE_H
#define AGC_PROCESS_COMMAND_LINE_H

#include <cstdint>
#include <optional>
#include <string>

#include "agc/agc_parameters.h"

namespace agc_process {

struct Options {
  std::string input;
  std::string output;
  uint32_t period_frames = 0;  // 0: an eighth of a second, see --help
  agc::parameters parameters;
  std::string trace_path;  // empty: no trace
  std::string plot_path;   // empty: no plot
  bool quiet = false;
  bool print_pcm_keys = false;  // the PCM-block lines of `parameters`
};

// Fills `options`.  Returns an exit status when the program should stop
// now: 0 after --help, non-zero after a usage error (already reported).
std::optional<int> parse_command_line(int argc, char **argv,
                                      Options &options);

}  // namespace agc_process

#endif
