// SPDX-License-Identifier: BSD-3-Clause
/* A TCG plugin for qemu's user-mode emulator that counts the guest
 * instructions a program executes function by function, for finding where
 * a count goes (scripts/insn-profile.sh).  Each executed instruction adds
 * one to the counter of the executable's symbol that holds it; code with
 * no such symbol (the shared libraries: libgcc's soft-float routines,
 * libm, libc) is counted by the address of each translated block, which
 * the script names from the libraries' symbol tables.  At exit it writes
 * "COUNT<TAB>NAME" and "COUNT<TAB>@HEXADDRESS" lines to the file named by
 * the environment variable AGC_PROFILE_OUT (standard error without it).
 *
 * Build with the host compiler: cc -O2 -shared -fPIC -o profile.so this.c
 * Run: qemu-arm -cpu arm926 -plugin ./profile.so ./program */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define QEMU_PLUGIN_EXPORT __attribute__((visibility("default")))

/* The few declarations of the plugin interface (version 1, as in qemu 7.2)
 * this file uses: Debian ships no qemu-plugin.h. */
typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t,
                                               struct qemu_plugin_tb *);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t, void *);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t,
                                           qemu_plugin_vcpu_tb_trans_cb_t);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *,
                                                 size_t);
const char *qemu_plugin_insn_symbol(const struct qemu_plugin_insn *);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn *,
                                                enum qemu_plugin_op, void *,
                                                uint64_t);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *,
                                              enum qemu_plugin_op, void *,
                                              uint64_t);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, qemu_plugin_udata_cb_t,
                                    void *);

QEMU_PLUGIN_EXPORT int qemu_plugin_version = 1;

/* The programs profiled are single-threaded, and their code is small:
 * linear searches over fixed tables serve, at translation time only. */
enum { kMaxSymbols = 16384, kMaxBlocks = 65536 };

static const char *symbol_names[kMaxSymbols];
static uint64_t symbol_counts[kMaxSymbols];
static int symbols;
static uint64_t block_addresses[kMaxBlocks], block_counts[kMaxBlocks];
static int blocks;
static uint64_t overflow; /* anything beyond the tables */

static uint64_t *symbol_counter(const char *name) {
  for (int i = 0; i < symbols; ++i) {
    if (strcmp(symbol_names[i], name) == 0) return &symbol_counts[i];
  }
  if (symbols == kMaxSymbols) return &overflow;
  symbol_names[symbols] = name; /* qemu keeps its symbol strings */
  return &symbol_counts[symbols++];
}

static uint64_t *block_counter(uint64_t address) {
  for (int i = 0; i < blocks; ++i) {
    if (block_addresses[i] == address) return &block_counts[i];
  }
  if (blocks == kMaxBlocks) return &overflow;
  block_addresses[blocks] = address;
  return &block_counts[blocks++];
}

static void on_translation(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
  (void)id;
  const size_t count = qemu_plugin_tb_n_insns(tb);
  if (qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0)) == NULL) {
    qemu_plugin_register_vcpu_tb_exec_inline(
        tb, QEMU_PLUGIN_INLINE_ADD_U64,
        block_counter(qemu_plugin_tb_vaddr(tb)), count);
    return;
  }
  /* A block can run on past the end of a function into the next one. */
  for (size_t i = 0; i < count; ++i) {
    struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
    const char *name = qemu_plugin_insn_symbol(insn);
    qemu_plugin_register_vcpu_insn_exec_inline(
        insn, QEMU_PLUGIN_INLINE_ADD_U64,
        name != NULL ? symbol_counter(name) : &overflow, 1);
  }
}

static void report(qemu_plugin_id_t id, void *unused) {
  (void)id;
  (void)unused;
  const char *path = getenv("AGC_PROFILE_OUT");
  FILE *out = path != NULL ? fopen(path, "w") : stderr;
  if (out == NULL) return;
  for (int i = 0; i < symbols; ++i)
    fprintf(out, "%" PRIu64 "\t%s\n", symbol_counts[i], symbol_names[i]);
  for (int i = 0; i < blocks; ++i)
    fprintf(out, "%" PRIu64 "\t@%" PRIx64 "\n", block_counts[i],
            block_addresses[i]);
  fprintf(out, "%" PRIu64 "\t(unattributed)\n", overflow);
  if (out != stderr) fclose(out);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id,
                                           const qemu_info_t *info, int argc,
                                           char **argv) {
  (void)info;
  (void)argc;
  (void)argv;
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
  qemu_plugin_register_atexit_cb(id, report, NULL);
  return 0;
}
