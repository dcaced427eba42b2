// SPDX-License-Identifier: BSD-3-Clause
#include "window_trace.h"

#include <cinttypes>
#include <cmath>

namespace agc_process {

// Writes window reports as CSV text and converts sample magnitudes to decibels for display.
bool write_trace_csv(std::FILE *file, const std::vector<TraceRow> &rows) {
  std::fputs("time_s,peak,rms,level,gain_mode,gain,output_peak\n", file);
  for (const TraceRow &row : rows) {
    std::fprintf(file, "%.4f,%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32
                       ",%.9g,%" PRIu32 "\n",
                 row.time, row.report.peak, row.report.rms, row.report.level,
                 row.report.gain_mode, static_cast<double>(row.report.gain),
                 row.output_peak);
  }
  // The stream's error flag stays set, so one test here covers the earlier writes; flushing first
  // brings out errors still hidden in the buffer.
  return std::fflush(file) == 0 && !std::ferror(file);
}

double to_dbfs(double magnitude, uint32_t max_amplitude, double floor_db) {
  // The logarithm of zero has no finite value. Half of max_amplitude gives about -6.02 dB.
  if (magnitude <= 0.0) return floor_db;
  const double db =
      20.0 * std::log10(magnitude / static_cast<double>(max_amplitude));
  return db < floor_db ? floor_db : db;
}

}  // namespace agc_process
