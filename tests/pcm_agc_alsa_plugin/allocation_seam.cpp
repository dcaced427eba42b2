// SPDX-License-Identifier: BSD-3-Clause
#include "allocation_seam.h"

#include <stddef.h>
#include <stdint.h>

namespace {

bool counting = false;
int allocation_calls = 0;
int release_calls = 0;
size_t largest_bytes = 0;
allocation::site failing = nullptr;
// Inside the allocator, so kept without allocating.  The code under test
// allocates from a handful of places.
constexpr int kMaxSites = 64;
allocation::site seen_sites[kMaxSites];
int seen_site_count = 0;

void note_site(allocation::site where) {
  for (int i = 0; i < seen_site_count; ++i) {
    if (seen_sites[i] == where) return;
  }
  if (seen_site_count < kMaxSites) seen_sites[seen_site_count++] = where;
}

// Counts an allocation of `bytes` called from `where`; true when it is to
// fail.
bool count_allocation(size_t bytes, allocation::site where) {
  if (!counting) return false;
  ++allocation_calls;
  if (bytes > largest_bytes) largest_bytes = bytes;
  note_site(where);
  return failing != nullptr && where == failing;
}

}  // namespace

extern "C" {

void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);

void *__wrap_malloc(size_t size) {
  return count_allocation(size, __builtin_return_address(0))
             ? nullptr
             : __real_malloc(size);
}

void *__wrap_calloc(size_t count, size_t size) {
  // A product that overflows is refused by calloc anyway.
  const size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX
                                                            : count * size;
  return count_allocation(bytes, __builtin_return_address(0))
             ? nullptr
             : __real_calloc(count, size);
}

void *__wrap_realloc(void *block, size_t size) {
  return count_allocation(size, __builtin_return_address(0))
             ? nullptr
             : __real_realloc(block, size);
}

void __wrap_free(void *block) {
  // Freeing a null pointer counts too.
  if (counting) ++release_calls;
  __real_free(block);
}

}  // extern "C"

namespace allocation {

void start(site failing_site) {
  allocation_calls = 0;
  release_calls = 0;
  largest_bytes = 0;
  seen_site_count = 0;
  failing = failing_site;
  counting = true;
}

// The totals stay readable until the next start.
void stop() { counting = false; }

int allocations() { return allocation_calls; }
int releases() { return release_calls; }
size_t largest() { return largest_bytes; }

std::vector<site> sites() {
  return std::vector<site>(seen_sites, seen_sites + seen_site_count);
}

}  // namespace allocation
