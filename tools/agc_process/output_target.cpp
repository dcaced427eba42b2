// SPDX-License-Identifier: BSD-3-Clause
#include "output_target.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace agc_process {

namespace {

// As many links as the kernel follows in one path.
constexpr int kLinksFollowed = 40;

// The path that `name` leads to through symbolic links, or empty with the
// reason in `error`.  The last link may point to a file not made yet.
std::string follow_links(const std::string &name, std::string &error) {
  std::filesystem::path path = name;
  for (int links = 0; links <= kLinksFollowed; ++links) {
    struct stat facts;
    if (lstat(path.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) {
      return path.string();
    }
    std::error_code failure;
    const std::filesystem::path target =
        std::filesystem::read_symlink(path, failure);
    if (failure) {
      error = name + ": cannot read the symbolic link (" + failure.message() +
              ")";
      return {};
    }
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  error = name + ": too many levels of symbolic links";
  return {};
}

// Writes all of `bytes` to `fd`, through interrupted and short writes.
bool write_all(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

OutputTarget::OutputTarget(const std::string &name) : name_(name) {
  if (name == "-") {
    kind_ = Kind::kStandardOutput;
  } else {
    destination_ = follow_links(name, error_);
    if (!error_.empty()) return;
    struct stat facts;
    if (stat(destination_.c_str(), &facts) != 0) {
      if (errno != ENOENT) {
        error_ = name + ": " + strerror(errno);
        return;
      }
    } else if (S_ISDIR(facts.st_mode)) {
      error_ = name + ": is a directory";
      return;
    } else if (S_ISREG(facts.st_mode)) {
      mode_ = facts.st_mode & 07777;
    } else if (S_ISFIFO(facts.st_mode) || S_ISCHR(facts.st_mode)) {
      kind_ = Kind::kWrittenInPlace;
    } else {
      error_ = name + ": is a " +
               (S_ISBLK(facts.st_mode) ? "block device" : "socket") +
               "; write to a file, a FIFO, a character device or - "
               "(standard output)";
      return;
    }
  }
  if (kind_ == Kind::kReplacedFile) {
    scratch_path_ = destination_ + ".partial";
    return;
  }
  scratch_file_ = std::make_unique<TemporaryFile>(".partial");
  if (!scratch_file_->ok() || !scratch_file_->close()) {
    error_ = name + ": cannot make a temporary file (" + strerror(errno) + ")";
    return;
  }
  scratch_path_ = scratch_file_->path();
}

OutputTarget::~OutputTarget() {
  if (!committed_ && kind_ == Kind::kReplacedFile && !scratch_path_.empty()) {
    remove(scratch_path_.c_str());
  }
}

bool OutputTarget::commit() {
  if (kind_ != Kind::kReplacedFile) {
    committed_ = copy_into_destination();
    return committed_;
  }
  // The new file takes the place of the old one with its permission bits
  // (a file made by the library gets the process's default ones).
  if (mode_ && chmod(scratch_path_.c_str(), *mode_) != 0) {
    error_ = name_ + ": cannot set the permissions (" + strerror(errno) + ")";
    return false;
  }
  if (rename(scratch_path_.c_str(), destination_.c_str()) != 0) {
    error_ = name_ + ": cannot complete the file (" + strerror(errno) + ")";
    return false;
  }
  committed_ = true;
  return true;
}

bool OutputTarget::copy_into_destination() {
  const int in = open(scratch_path_.c_str(), O_RDONLY | O_CLOEXEC);
  // A FIFO's open waits for a reader, as writing to one does.
  const int out = kind_ == Kind::kStandardOutput
                      ? STDOUT_FILENO
                      : open(destination_.c_str(),
                             O_WRONLY | O_NOCTTY | O_CLOEXEC);
  bool copied = in >= 0 && out >= 0;
  char buffer[65536];
  while (copied) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    copied = write_all(out, buffer, static_cast<size_t>(got));
  }
  if (!copied) {
    error_ = name_ + ": write failed (" + strerror(errno) + ")";
  }
  if (in >= 0) close(in);
  if (out >= 0 && out != STDOUT_FILENO && close(out) != 0 && copied) {
    error_ = name_ + ": write failed (" + strerror(errno) + ")";
    copied = false;
  }
  return copied;
}

}  // namespace agc_process
