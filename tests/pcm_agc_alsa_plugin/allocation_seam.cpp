// SPDX-License-Identifier: BSD-3-Clause
#include "allocation_seam.h"

#include <stddef.h>
#include <stdint.h>

namespace {

bool counting = false;
int allocation_calls = 0;
int release_calls = 0;
int failing = 0;
size_t largest_bytes = 0;

// Counts an allocation of `bytes`; true when it is the one to fail.
bool count_allocation(size_t bytes) {
  if (!counting) return false;
  if (bytes > largest_bytes) largest_bytes = bytes;
  return ++allocation_calls == failing;
}

}  // namespace

extern "C" {

void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);

void *__wrap_malloc(size_t size) {
  return count_allocation(size) ? nullptr : __real_malloc(size);
}

void *__wrap_calloc(size_t count, size_t size) {
  // A product that overflows is refused by calloc anyway.
  const size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX
                                                            : count * size;
  return count_allocation(bytes) ? nullptr : __real_calloc(count, size);
}

void *__wrap_realloc(void *block, size_t size) {
  return count_allocation(size) ? nullptr : __real_realloc(block, size);
}

void __wrap_free(void *block) {
  if (counting) ++release_calls;
  __real_free(block);
}

}  // extern "C"

namespace allocation {

void start(int failing_call) {
  allocation_calls = 0;
  release_calls = 0;
  largest_bytes = 0;
  failing = failing_call;
  counting = true;
}

void stop() { counting = false; }

int allocations() { return allocation_calls; }
int releases() { return release_calls; }
size_t largest() { return largest_bytes; }

}  // namespace allocation
