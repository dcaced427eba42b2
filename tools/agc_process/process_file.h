// SPDX-License-Identifier: BSD-3-Clause
// One run of the program: input file through the plugin's processing into
// the output file, with the optional trace and plot.
#ifndef AGC_PROCESS_PROCESS_FILE_H
#define AGC_PROCESS_PROCESS_FILE_H

#include "command_line.h"

namespace agc_process {

// Returns the exit status.  Every failure is reported on standard error and
// leaves no output file behind.
int process_file(const Options &options);

}  // namespace agc_process

#endif
