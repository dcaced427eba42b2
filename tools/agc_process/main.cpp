// SPDX-License-Identifier: BSD-3-Clause
// agc_process: the plugin's processing applied to sound files, for hearing
// and seeing what it does and for tuning its parameters.
#include "command_line.h"
#include "process_file.h"

int main(int argc, char **argv) {
  agc_process::Options options;
  if (const auto status = agc_process::parse_command_line(argc, argv, options)) {
    return *status;
  }
  return agc_process::process_file(options);
}
