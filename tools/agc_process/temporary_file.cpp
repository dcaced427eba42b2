// SPDX-License-Identifier: BSD-3-Clause
#include "temporary_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace agc_process {

// Creates a uniquely named file, offers it as a stdio stream and deletes it on destruction.
// close() may come earlier; path_ stays set, so the destructor still removes the file.
TemporaryFile::TemporaryFile(const std::string &suffix) {
  std::error_code error;
  std::string name =
      (std::filesystem::temp_directory_path(error) / "agc_process_XXXXXX")
          .string() +
      suffix;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemps rewrites the X's in place, hence the writable buffer, and finds them by the suffix
  // length, 4 for ".dat".
  const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return;
  path_ = buffer.data();
  stream_ = fdopen(fd, "w");
  if (stream_ == nullptr) ::close(fd);
}

TemporaryFile::~TemporaryFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!path_.empty()) std::remove(path_.c_str());
}

bool TemporaryFile::close() {
  if (stream_ == nullptr) return false;
  // Read before fclose, which ends the stream's life.
  const bool written = std::ferror(stream_) == 0;
  const bool closed = std::fclose(stream_) == 0;
  // Keeps the destructor from closing the stream twice.
  stream_ = nullptr;
  return written && closed;
}

}  // namespace agc_process
