// SPDX-License-Identifier: BSD-3-Clause
// A percentage on standard error while a long file is processed, shown
// only when standard error is a terminal.
#ifndef AGC_PROCESS_PROGRESS_H
#define AGC_PROCESS_PROGRESS_H

#include <cstdint>
#include <string>

namespace agc_process {

class Progress {
 public:
  // `total_frames` as the file header says; 0 or less shows nothing.
  Progress(std::string label, int64_t total_frames, bool wanted);
  void update(int64_t frames_done);
  // Ends the line; call once processing stopped, successful or not.
  void finish();

 private:
  std::string label_;
  int64_t total_frames_;
  bool shown_;
  int last_percent_ = -1;
};

}  // namespace agc_process

#endif
