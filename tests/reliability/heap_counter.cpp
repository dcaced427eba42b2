// SPDX-License-Identifier: BSD-3-Clause
#include "heap_counter.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {

// Constant-initialized, so calls made before dynamic initialization are already counted correctly.
// Relaxed order is enough because only the totals matter and no other data is published through
// them.
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> releases{0};

void count_allocation() { allocations.fetch_add(1, std::memory_order_relaxed); }
void count_release() { releases.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

namespace heap {

counts now() {
  // Two separate loads, not one snapshot: another thread may allocate or release between them.
  return {allocations.load(std::memory_order_relaxed),
          releases.load(std::memory_order_relaxed)};
}

int64_t outstanding_blocks() {
  dlerror();
  dlerror();
  const counts counted = now();
  // The unsigned difference wraps and the cast restores its sign: 3 allocations and 5 releases
  // give -2.
  return static_cast<int64_t>(counted.allocations - counted.releases);
}

}  // namespace heap

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizer runtimes' hook interface (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*on_allocation)(const volatile void *, size_t),
    void (*on_release)(const volatile void *));

namespace {

void on_allocation(const volatile void *, size_t) { count_allocation(); }
void on_release(const volatile void *) { count_release(); }

// Initialized for its side effect: under a sanitizer, calls are counted only once this has run.
[[maybe_unused]] const bool hooks_installed =
    __sanitizer_install_malloc_and_free_hooks(on_allocation, on_release) != 0;

}  // namespace

#else

// glibc's own entry points, so that the interposers need no dlsym (which
// itself allocates).
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);

// Counts the attempt before forwarding, so a failed call counts too. The counting must not
// allocate, or it would re-enter this function.
void *malloc(size_t size) {
  count_allocation();
  return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
  count_allocation();
  return __libc_calloc(count, size);
}

void *realloc(void *block, size_t size) {
  count_allocation();
  // Resizing a block adds one to both totals, leaving the outstanding count unchanged; a null
  // block makes this a plain allocation.
  if (block != nullptr) count_release();
  return __libc_realloc(block, size);
}

void *aligned_alloc(size_t alignment, size_t size) {
  count_allocation();
  return __libc_memalign(alignment, size);
}

void *memalign(size_t alignment, size_t size) {
  count_allocation();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void **block, size_t alignment, size_t size) {
  count_allocation();
  *block = __libc_memalign(alignment, size);
  return *block == nullptr ? ENOMEM : 0;
}

void free(void *block) {
  // Freeing null releases nothing, so counting it would unbalance the outstanding blocks.
  if (block != nullptr) count_release();
  __libc_free(block);
}
}  // extern "C"

#endif
