// SPDX-License-Identifier: BSD-3-Clause
// Where the output goes, and how it gets there so that a failure leaves
// nothing behind and what the user named keeps its kind:
//  - a regular file, or a name that does not exist yet: written as
//    NAME.partial beside it and renamed over it when complete, with the
//    old file's permission bits;
//  - a symbolic link: the same for the file it leads to; the link stays;
//  - "-" (standard output), a FIFO or a character device (/dev/null):
//    written into a temporary file and copied into it when complete.  A
//    pipe cannot be seeked back to fill in a WAV header's length, and a
//    device must not be replaced by a file;
//  - a directory, a block device or a socket: refused.
#ifndef AGC_PROCESS_OUTPUT_TARGET_H
#define AGC_PROCESS_OUTPUT_TARGET_H

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "temporary_file.h"

namespace agc_process {

class OutputTarget {
 public:
  explicit OutputTarget(const std::string &name);
  // Removes what was written unless committed.
  ~OutputTarget();
  OutputTarget(const OutputTarget &) = delete;
  OutputTarget &operator=(const OutputTarget &) = delete;

  // Why the output cannot be written there; empty when it can.
  const std::string &error() const { return error_; }
  // The file the sound file library writes.
  const std::string &scratch_path() const { return scratch_path_; }
  // The sound itself goes to standard output: reports must not.
  bool is_standard_output() const { return kind_ == Kind::kStandardOutput; }

  // Puts the complete scratch file in place; false, with the reason in
  // `error()`, when that fails.
  bool commit();

 private:
  enum class Kind { kReplacedFile, kStandardOutput, kWrittenInPlace };

  bool copy_into_destination();

  std::string name_;         // as the user gave it
  std::string destination_;  // after the symbolic links
  Kind kind_ = Kind::kReplacedFile;
  std::optional<mode_t> mode_;  // permission bits of a file replaced
  std::unique_ptr<TemporaryFile> scratch_file_;  // for a stream or device
  std::string scratch_path_;
  std::string error_;
  bool committed_ = false;
};

}  // namespace agc_process

#endif
