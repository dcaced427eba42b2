/* A TCG plugin for qemu's user-mode emulator that counts the guest
 * instructions a program executes and prints "insns: N" on stderr when it
 * exits.  Under emulation the count is deterministic, so it measures the cost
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

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t,
                                           qemu_plugin_vcpu_tb_trans_cb_t);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *,
                                              enum qemu_plugin_op, void *,
                                              uint64_t);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, qemu_plugin_udata_cb_t,
                                    void *);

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
  qemu_plugin_register_atexit_cb(id, report_count, NULL);
  return 0;
}
