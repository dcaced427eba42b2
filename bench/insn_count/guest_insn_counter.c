// SPDX-License-Identifier: BSD-3-Clause
/* A TCG plugin for qemu's user-mode emulator that counts the guest
 * instructions a program executes and prints "insns: N" on stderr when it
 * exits.  A program can also mark points of its run: a write of no bytes to
 * descriptor -1 (which fails and does nothing else) prints "mark: N", the
 * count so far, so that the cost between two marks can be taken.  Under
 * emulation the count is deterministic, so it measures the cost on the
 * guest's instruction set where wall-clock time says little.
 *
 * Given a list of library routines (the argument routines=FILE, one
 * "LIBRARY OFFSET SIZE NAME" a line: the library's file name, the
 * routine's address in it and its length in bytes, in hexadecimal), it
 * also counts the calls into them from outside their libraries (a
 * routine's first instruction reached when a block outside those
 * libraries ran since the last such call: a routine that calls another,
 * through its library's own PLT or not, counts once) and the instructions
 * executed inside them.  Every mark then
 * prints a second line "routines: CALLS INSNS", and the exit "routine
 * calls: N", "routine insns: N" and "calls NAME: N" for each routine
 * called.  The soft-float routines of libgcc, which the guest's dynamic
 * linker maps from the library's file, are found by their host addresses
 * in /proc/self/maps.
 *
 * Debian ships qemu with plugin support but without qemu-plugin.h, so the
 * few declarations of the plugin interface (version 1, as in qemu 7.2) that
 * this file uses are written out here.
 *
 * Build with the host compiler: cc -O2 -shared -fPIC -o counter.so this.c
 * Run: qemu-arm -cpu arm926 -plugin ./counter.so[,routines=FILE] ./program */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define QEMU_PLUGIN_EXPORT __attribute__((visibility("default")))

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS };
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int, void *);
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
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *,
                                                 size_t);
void *qemu_plugin_insn_haddr(const struct qemu_plugin_insn *);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *,
                                              enum qemu_plugin_op, void *,
                                              uint64_t);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb *,
                                          qemu_plugin_vcpu_udata_cb_t,
                                          enum qemu_plugin_cb_flags, void *);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, qemu_plugin_udata_cb_t,
                                    void *);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t,
                                          qemu_plugin_vcpu_syscall_cb_t);

/* The write system call's number on 32-bit ARM (EABI). */
#define MARK_SYSCALL 4

QEMU_PLUGIN_EXPORT int qemu_plugin_version = 1;

/* The programs counted are single-threaded, so one counter serves. */
static uint64_t executed;

/* The routines counted. */
struct routine {
  char library[64];
  uint64_t offset;
  uint64_t size;
  char name[64];
  uint64_t calls;
};
static struct routine *routines;
static size_t routine_count;
static uint64_t routine_calls;
static uint64_t routine_insns;
/* Blocks executed outside the routines' libraries, and their number at
 * the last call into a routine. */
static uint64_t outside_blocks;
static uint64_t outside_at_last_call = UINT64_MAX;

/* The host mappings of files, as /proc/self/maps last listed them: a
 * block outside all of them makes the list be read again. */
struct mapping {
  uintptr_t start, end;
  uint64_t file_offset;
  char library[64];  // file name without its folder
  int listed;        // a library with routines counted
};
static struct mapping mappings[256];
static size_t mapping_count;

static void read_mappings(void) {
  FILE *maps = fopen("/proc/self/maps", "r");
  char line[512];
  mapping_count = 0;
  if (maps == NULL) return;
  while (fgets(line, sizeof line, maps) != NULL &&
         mapping_count < sizeof mappings / sizeof mappings[0]) {
    uintptr_t start, end;
    uint64_t offset;
    char path[384] = "";
    if (sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %" SCNx64 " %*s %*s %383s",
               &start, &end, &offset, path) < 4 ||
        path[0] != '/') {
      continue;
    }
    struct mapping *m = &mappings[mapping_count++];
    const char *slash = strrchr(path, '/');
    m->start = start;
    m->end = end;
    m->file_offset = offset;
    snprintf(m->library, sizeof m->library, "%s", slash ? slash + 1 : path);
    m->listed = 0;
    for (size_t i = 0; i < routine_count && !m->listed; ++i) {
      m->listed = strcmp(routines[i].library, m->library) == 0;
    }
  }
  fclose(maps);
}

static const struct mapping *mapping_of(uintptr_t host) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (size_t i = 0; i < mapping_count; ++i) {
      if (host >= mappings[i].start && host < mappings[i].end) {
        return &mappings[i];
      }
    }
    if (attempt == 0) read_mappings();
  }
  return NULL;
}

/* The routine of `library` that starts at `offset`, else one that holds
 * it (one routine's entry can lie inside another's code), or NULL. */
static struct routine *routine_at(const char *library, uint64_t offset) {
  struct routine *holding = NULL;
  for (size_t i = 0; i < routine_count; ++i) {
    struct routine *r = &routines[i];
    if (offset < r->offset || offset >= r->offset + r->size ||
        strcmp(r->library, library) != 0) {
      continue;
    }
    if (offset == r->offset) return r;
    holding = r;
  }
  return holding;
}

/* A routine's first block ran: a call when code outside the routines'
 * libraries ran since the last one, else a routine calling another. */
static void on_routine_entry(unsigned int vcpu, void *routine) {
  (void)vcpu;
  if (outside_blocks == outside_at_last_call) return;
  outside_at_last_call = outside_blocks;
  ++((struct routine *)routine)->calls;
  ++routine_calls;
}

/* Every time a block is translated, its execution is made to add the
 * block's instruction count inline: no callback per executed block.  With
 * routines to count, a block outside their libraries also counts itself,
 * one inside a routine adds to the routines' instructions, and one
 * starting at a routine's first instruction calls back (the only
 * callback, once per entry). */
static void on_translation(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
  (void)id;
  const size_t insns = qemu_plugin_tb_n_insns(tb);
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64,
                                           &executed, insns);
  if (routine_count == 0 || insns == 0) return;
  const uintptr_t host =
      (uintptr_t)qemu_plugin_insn_haddr(qemu_plugin_tb_get_insn(tb, 0));
  const struct mapping *m = mapping_of(host);
  if (m == NULL || !m->listed) {
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64,
                                             &outside_blocks, 1);
    return;
  }
  const uint64_t offset = host - m->start + m->file_offset;
  struct routine *r = routine_at(m->library, offset);
  if (r == NULL) return;
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64,
                                           &routine_insns, insns);
  if (offset == r->offset) {
    qemu_plugin_register_vcpu_tb_exec_cb(tb, on_routine_entry,
                                         QEMU_PLUGIN_CB_NO_REGS, r);
  }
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
    if (routine_count > 0) {
      fprintf(stderr, "routines: %" PRIu64 " %" PRIu64 "\n", routine_calls,
              routine_insns);
    }
  }
}

static void report_count(qemu_plugin_id_t id, void *unused) {
  (void)id;
  (void)unused;
  fprintf(stderr, "insns: %" PRIu64 "\n", executed);
  if (routine_count == 0) return;
  fprintf(stderr, "routine calls: %" PRIu64 "\nroutine insns: %" PRIu64 "\n",
          routine_calls, routine_insns);
  for (size_t i = 0; i < routine_count; ++i) {
    if (routines[i].calls > 0) {
      fprintf(stderr, "calls %s: %" PRIu64 "\n", routines[i].name,
              routines[i].calls);
    }
  }
}

static int read_routines(const char *path) {
  FILE *file = fopen(path, "r");
  if (file == NULL) {
    fprintf(stderr, "guest_insn_counter: cannot open %s\n", path);
    return -1;
  }
  size_t capacity = 0;
  struct routine r = {0};
  while (fscanf(file, "%63s %" SCNx64 " %" SCNx64 " %63s", r.library,
                &r.offset, &r.size, r.name) == 4) {
    if (routine_count == capacity) {
      capacity = capacity ? 2 * capacity : 64;
      routines = realloc(routines, capacity * sizeof *routines);
      if (routines == NULL) return -1;
    }
    routines[routine_count++] = r;
  }
  fclose(file);
  return 0;
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id,
                                           const qemu_info_t *info, int argc,
                                           char **argv) {
  (void)info;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "routines=", 9) != 0) {
      fprintf(stderr, "guest_insn_counter: unknown argument %s\n", argv[i]);
      return -1;
    }
    if (read_routines(argv[i] + 9) != 0) return -1;
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
  qemu_plugin_register_vcpu_syscall_cb(id, on_syscall);
  qemu_plugin_register_atexit_cb(id, report_count, NULL);
  return 0;
}
