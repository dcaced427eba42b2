// SPDX-License-Identifier: BSD-3-Clause
#include "gain_plot.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "temporary_file.h"

// Draws the trace by running gnuplot as a separate process. draw_gain_plot writes the rows into a
// temporary data file and the commands into a temporary script that names it, closes both, then
// starts gnuplot on the script and waits for it to end. The two temporary files belong to local
// objects that live until after that wait. gnuplot_available only searches the folders on PATH, so
// a caller can ask before doing any work.
extern char **environ;

namespace agc_process {

namespace {

// The floor handed to to_dbfs for both peaks. It equals the bottom of the y range in plot_script,
// so the two should change together.
constexpr double kFloorDb = -100.0;

// A string literal for a gnuplot script.
std::string quoted(const std::string &text) {
  // Inside single quotes gnuplot treats only the quote itself as special, and a doubled one stands
  // for it: it's becomes 'it''s'.
  std::string result = "'";
  for (char c : text) {
    if (c == '\'') result += "''";
    else result += c;
  }
  return result + "'";
}

// The result includes the dot: "Gain.SVG" gives ".svg", and a name without an extension gives an
// empty string.
std::string lower_extension(const std::string &path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char &c : extension) c = static_cast<char>(std::tolower(c));
  return extension;
}

std::string plot_script(const std::string &path, const std::string &title,
                        const std::string &data_path) {
  std::ostringstream script;
  if (lower_extension(path) == ".svg") {
    script << "set terminal svg size 1200,600 dynamic background '#ffffff'\n";
  } else {
    script << "set terminal pngcairo size 1200,600\n";
  }
  // noenhanced keeps an underscore or caret in a file name from being drawn as a subscript or
  // superscript. The empty name '' in the plot command reuses the data file; column 4, the gain,
  // is drawn against the right-hand axis.
  script << "set output " << quoted(path) << "\n"
         << "set title " << quoted(title) << " noenhanced\n"
         << "set xlabel 'time (s)'\n"
         << "set ylabel 'window peak (dBFS)'\n"
         << "set y2label 'gain (dB)'\n"
         << "set yrange [-100:0]\n"
         << "set ytics nomirror\n"
         << "set y2tics\n"
         << "set grid\n"
         << "set key bottom right\n"
         << "plot " << quoted(data_path)
         << " using 1:2 with lines lw 1 lc rgb '#999999' title 'input',"
         << " '' using 1:3 with lines lw 1.5 lc rgb '#1f77b4' title 'output',"
         << " '' using 1:4 axes x1y2 with lines lw 2 lc rgb '#d62728'"
            " title 'gain'\n";
  return script.str();
}

int run_gnuplot(const std::string &script_path) {
  const char *argv[] = {"gnuplot", script_path.c_str(), nullptr};
  pid_t pid = 0;
  // No shell is involved, so the script path needs no quoting here. The child gets this process's
  // environment.
  if (posix_spawnp(&pid, "gnuplot", nullptr, nullptr,
                   const_cast<char *const *>(argv), environ) != 0) {
    return -1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // The exit status has a meaning only after a normal exit, so a child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool gnuplot_available() {
  const char *path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry is the current folder.
    const std::string program = dir.empty() ? "gnuplot" : dir + "/gnuplot";
    if (access(program.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string draw_gain_plot(const std::string &path, const std::string &title,
                           const std::vector<TraceRow> &rows,
                           uint32_t max_amplitude) {
  TemporaryFile data(".dat");
  TemporaryFile script(".gp");
  if (!data.ok() || !script.ok()) return "cannot create temporary files";

  std::FILE *data_file = data.stream();
  for (const TraceRow &row : rows) {
    // The columns must match those in plot_script: time, input peak, output peak, gain. The gain
    // is linear, so 1 is written as 0.000 dB and 2 as 6.021 dB.
    std::fprintf(data_file, "%.4f %.3f %.3f %.3f\n", row.time,
                 to_dbfs(row.report.peak, max_amplitude, kFloorDb),
                 to_dbfs(row.output_peak, max_amplitude, kFloorDb),
                 20.0 * std::log10(static_cast<double>(row.report.gain)));
  }
  const std::string text = plot_script(path, title, data.path());
  std::fputs(text.c_str(), script.stream());
  // Closed before gnuplot opens them by name, as text could otherwise still be waiting in the
  // stream buffers.
  if (!data.close() || !script.close()) return "cannot write temporary files";

  const int status = run_gnuplot(script.path());
  if (status != 0) {
    return "gnuplot failed" +
           (status > 0 ? " (exit status " + std::to_string(status) + ")"
                       : std::string(" to start"));
  }
  return {};
}

}  // namespace agc_process
