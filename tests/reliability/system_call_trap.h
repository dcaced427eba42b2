// SPDX-License-Identifier: BSD-3-Clause
// Counts the system calls a stretch of work makes: the work runs on a
// thread of its own under a seccomp filter that traps every system call
// except those a thread needs to end (and ioctl, the switch read, when
// allowed).  A trapped call is counted and fails with ENOSYS.  The filter
// is there in x86-64 builds without a sanitizer only; elsewhere the work
// runs unwatched.
#ifndef AGC_TESTS_RELIABILITY_SYSTEM_CALL_TRAP_H
#define AGC_TESTS_RELIABILITY_SYSTEM_CALL_TRAP_H

#include <thread>

namespace system_calls {

struct trapped {
  bool watched = false;  // whether the filter was there
  int count = 0;
  int first = -1;        // the number of the first trapped call
};

// Installs the filter on the calling thread, for good, and clears the
// counts.  Returns whether it could.
bool trap_on_this_thread(bool allow_ioctl);
// What has been trapped since.
trapped trapped_so_far();

template <typename Work>
trapped while_trapping(bool allow_ioctl, Work &&work) {
  trapped result;
  std::thread thread([&] {
    const bool watched = trap_on_this_thread(allow_ioctl);
    work();
    result = trapped_so_far();
    result.watched = watched;
  });
  thread.join();
  return result;
}

}  // namespace system_calls

#endif
