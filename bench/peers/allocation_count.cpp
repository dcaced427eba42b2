// SPDX-License-Identifier: BSD-3-Clause
#include "allocation_count.h"

#include <cstdlib>

namespace {

agc_bench::AllocationCount counted;

}  // namespace

extern "C" {

void *__real_calloc(std::size_t count, std::size_t size);
void *__real_malloc(std::size_t size);
void *__real_realloc(void *block, std::size_t size);

void *__wrap_calloc(std::size_t count, std::size_t size) {
  ++counted.calls;
  counted.bytes += count * size;
  return __real_calloc(count, size);
}

void *__wrap_malloc(std::size_t size) {
  ++counted.calls;
  counted.bytes += size;
  return __real_malloc(size);
}

// Counted with its new size in full.  The records of a stream are never
// grown, so this matters only to the call count, which must stay still
// while audio is processed.
void *__wrap_realloc(void *block, std::size_t size) {
  ++counted.calls;
  counted.bytes += size;
  return __real_realloc(block, size);
}

}  // extern "C"

namespace agc_bench {

AllocationCount plugin_allocations() { return counted; }

}  // namespace agc_bench
