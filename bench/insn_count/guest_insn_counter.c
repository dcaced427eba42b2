// SPDX-License-Identifier: BSD-3-Clause
/* A TCG plugin for qemu's user-mode emulator that counts the guest
 * instructions a program executes and prints "insns: N" on stderr when it
 * exits.  A program can also mark points of its run: a write of no bytes to
 * descriptor -1 (which fails and does nothing else) prints "mark: N", the
 * count so far, so that the cost between two marks can be taken.  Under emulation the count is deterministic, so it measures the cost
 * on the guest's instruction set where wall-clock time says little.
 *
 * Debian ships qemu with plugin support but without qemu-plugin.h, so the
 * few declarations of the plugin interface (version 1, as in qemu 7.2) that
 * this file uses are written out here.
 *
 * Build with the host compiler: cc -O2 -shared -fPIC -o counter.so this.c
 * Run: qemu-arm -cpu arm926 -plugin ./counter.so ./program */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define QEMU_PLUGIN_EXPORT __attribute__((visibility("default")))

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t,
                                               struct qemu_plugin_tb *);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t, void *);
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t, unsigned int,
                                              int64_t, uint64_t, uint64_t,
                                              uint64_t, uint64_t, uint64_t,
                                              uint64_t, uint64_t, uint64_t);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t,
                                           qemu_plugin_vcpu_tb_trans_cb_t);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *,
                                              enum qemu_plugin_op, void *,
                                              uint64_t);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, qemu_plugin_udata_cb_t,
                                    void *);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t,
                                          qemu_plugin_vcpu_syscall_cb_t);

/* The write system call's number on 32-bit ARM (EABI). */
#define MARK_SYSCALL 4

QEMU_PLUGIN_EXPORT int qemu_plugin_version = 1;

/* The programs counted are single-threaded, so one counter serves. */
static uint64_t executed;

/* Every time a block is translated, its execution is made to add the
 * block's instruction count inline: no callback per executed block. */
static void on_translation(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
  (void)id;
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64,
                                           &executed,
                                           qemu_plugin_tb_n_insns(tb));
}

static void on_syscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num,
                       uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4,
                       uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8) {
  (void)id;
  (void)vcpu;
  (void)a2;
  (void)a4;
  (void)a5;
  (void)a6;
  (void)a7;
  (void)a8;
  if (num == MARK_SYSCALL && (uint32_t)a1 == UINT32_MAX && a3 == 0) {
    fprintf(stderr, "mark: %" PRIu64 "\n", executed);
  }
}

static void report_count(qemu_plugin_id_t id, void *unused) {
  (void)id;
  (void)unused;
  fprintf(stderr, "insns: %" PRIu64 "\n", executed);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id,
                                           const qemu_info_t *info, int argc,
                                           char **argv) {
  (void)info;
  (void)argc;
  (void)argv;
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
  qemu_plugin_register_vcpu_syscall_cb(id, on_syscall);
  qemu_plugin_register_atexit_cb(id, report_count, NULL);
  return 0;
}
