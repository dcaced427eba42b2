// SPDX-License-Identifier: BSD-3-Clause
// Drawing input level, output level and gain against time with gnuplot.
#ifndef AGC_PROCESS_GAIN_PLOT_H
#define AGC_PROCESS_GAIN_PLOT_H

#include <cstdint>
#include <string>
#include <vector>

#include "window_trace.h"

namespace agc_process {

// True when a gnuplot executable is on PATH.
bool gnuplot_available();

// Writes the plot to `path` (PNG, or SVG for a ".svg" name).  Returns an
// empty string on success, else what went wrong.
std::string draw_gain_plot(const std::string &path, const std::string &title,
                           const std::vector<TraceRow> &rows,
                           uint32_t max_amplitude);

}  // namespace agc_process

#endif
