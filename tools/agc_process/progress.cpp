// SPDX-License-Identifier: BSD-3-Clause
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace agc_process {

// Keeps one percentage line on standard error up to date. The constructor settles whether anything
// is shown, update rewrites the line when the whole percentage changes, and finish ends it and
// silences later updates.
Progress::Progress(std::string label, int64_t total_frames, bool wanted)
    : label_(std::move(label)),
      total_frames_(total_frames),
      shown_(wanted && total_frames > 0 && isatty(STDERR_FILENO) == 1) {}

void Progress::update(int64_t frames_done) {
  if (!shown_) return;
  // shown_ implies a total above 0, so the division is sound. The cap holds when more frames
  // arrive than the header announced.
  const int percent =
      static_cast<int>(frames_done * 100 / total_frames_ > 100
                           ? 100
                           : frames_done * 100 / total_frames_);
  if (percent == last_percent_) return;
  last_percent_ = percent;
  std::fprintf(stderr, "\r%s: %3d%%", label_.c_str(), percent);
  std::fflush(stderr);
}

void Progress::finish() {
  // last_percent_ is still -1 when nothing was printed, and then there is no line to end.
  if (shown_ && last_percent_ >= 0) std::fputc('\n', stderr);
  shown_ = false;
}

}  // namespace agc_process
