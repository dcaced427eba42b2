// SPDX-License-Identifier: BSD-3-Clause
#include "allocation_seam.h"

#include <stddef.h>

namespace {

bool counting = false;
int allocation_calls = 0;
int release_calls = 0;
int failing = 0;

// Counts an allocation; true when it is the one to fail.
bool count_allocation() {
  if (!counting) return false;
  return ++allocation_calls == failing;
}

}  // namespace

extern "C" {

void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);

void *__wrap_malloc(size_t size) {
  return count_allocation() ? nullptr : __real_malloc(size);
}

void *__wrap_calloc(size_t count, size_t size) {
  return count_allocation() ? nullptr : __real_calloc(count, size);
}

void *__wrap_realloc(void *block, size_t size) {
  return count_allocation() ? nullptr : __real_realloc(block, size);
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
  failing = failing_call;
  counting = true;
}

void stop() { counting = false; }

int allocations() { return allocation_calls; }
int releases() { return release_calls; }

}  // namespace allocation
