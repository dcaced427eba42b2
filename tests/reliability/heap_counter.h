// SPDX-License-Identifier: BSD-3-Clause
// Counts the heap calls of the whole process (every thread, alsa-lib and
// the plugin included), so that a test can require that a stretch of work
// made none.  Without a sanitizer the test binary interposes the C
// allocator; under one, the sanitizer's allocator hooks count instead.
#ifndef AGC_TESTS_RELIABILITY_HEAP_COUNTER_H
#define AGC_TESTS_RELIABILITY_HEAP_COUNTER_H

#include <cstdint>

namespace heap {

struct counts {
  uint64_t allocations;  // malloc, calloc, realloc and the aligned forms
  uint64_t releases;     // free of a non-null block, realloc's old block
  bool operator==(const counts &) const = default;
};

counts now();

// Blocks allocated and not released yet, counted after the C library has
// let go of its text of the last failed library load (alsa-lib tries to
// load a library for every PCM type it does not know; the text stays until
// dlerror has been called twice, and its size depends on the failure).
int64_t outstanding_blocks();

}  // namespace heap

#endif
