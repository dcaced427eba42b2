// SPDX-License-Identifier: BSD-3-Clause
#include "system_call_trap.h"

#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>

#include <atomic>
#include <vector>

// Under a sanitizer its runtime makes system calls of its own, so the trap
// is for plain x86-64 builds.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define AGC_TRAP_SYSTEM_CALLS 1
#else
#define AGC_TRAP_SYSTEM_CALLS 0
#endif

#if AGC_TRAP_SYSTEM_CALLS
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#endif

namespace system_calls {

namespace {

std::atomic<int> count{0};
std::atomic<int> first{-1};

}  // namespace

trapped trapped_so_far() {
  trapped so_far;
  so_far.count = count.load();
  so_far.first = first.load();
  return so_far;
}

#if AGC_TRAP_SYSTEM_CALLS

namespace {

// Runs instead of the trapped call, which then returns -ENOSYS; it makes no
// system call of its own.
void on_trapped_call(int, siginfo_t *info, void *context) {
  count.fetch_add(1);
  int none = -1;
  first.compare_exchange_strong(none, info->si_syscall);
  static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
}

}  // namespace

bool trap_on_this_thread(bool allow_ioctl) {
  struct sigaction action = {};
  action.sa_sigaction = on_trapped_call;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGSYS, &action, nullptr) != 0) return false;

  // What a thread needs to return from the handler and to end.
  std::vector<unsigned int> allowed = {
      SYS_rt_sigreturn, SYS_rt_sigprocmask, SYS_futex, SYS_madvise,
      SYS_munmap,       SYS_exit,           SYS_exit_group};
  if (allow_ioctl) allowed.push_back(SYS_ioctl);
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (size_t i = 0; i < allowed.size(); ++i) {
    // A match jumps over the remaining comparisons and the trap.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, allowed[i],
                               static_cast<unsigned char>(allowed.size() - i), 0));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter = {static_cast<unsigned short>(program.size()),
                             program.data()};

  count.store(0);
  first.store(-1);
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

#else

bool trap_on_this_thread(bool) {
  count.store(0);
  first.store(-1);
  return false;
}

#endif

}  // namespace system_calls
