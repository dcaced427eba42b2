// SPDX-License-Identifier: BSD-3-Clause
// What the gain control did, window by window: kept for the plot and
// written as CSV for anyone tuning the parameters.
#ifndef AGC_PROCESS_WINDOW_TRACE_H
#define AGC_PROCESS_WINDOW_TRACE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "agc/agc_unexported.h"

namespace agc_process {

struct TraceRow {
  double time;  // seconds from the start of the stream to the window
  agc_window_report report;
  uint32_t output_peak;
};

// Writes the CSV header and one line per row; returns false on a write
// error.
bool write_trace_csv(std::FILE *file, const std::vector<TraceRow> &rows);

// Decibels relative to full scale of a sample magnitude; silence is drawn
// at `floor_db`.
double to_dbfs(double magnitude, uint32_t max_amplitude, double floor_db);

}  // namespace agc_process

#endif
