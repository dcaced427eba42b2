// SPDX-License-Identifier: BSD-3-Clause
// A uniquely named scratch file that is removed again when it goes out of
// scope.
#ifndef AGC_PROCESS_TEMPORARY_FILE_H
#define AGC_PROCESS_TEMPORARY_FILE_H

#include <cstdio>
#include <string>

namespace agc_process {

class TemporaryFile {
 public:
  // Creates the file in the system's temporary folder; `suffix` keeps a
  // name tools recognise (".dat", ".gp").
  explicit TemporaryFile(const std::string &suffix);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  bool ok() const { return stream_ != nullptr; }
  std::FILE *stream() const { return stream_; }
  const std::string &path() const { return path_; }
  // Flushes and closes the stream; false when a write failed.
  bool close();

 private:
  std::string path_;
  std::FILE *stream_ = nullptr;
};

}  // namespace agc_process

#endif
