// SPDX-License-Identifier: BSD-3-Clause
/* Counts the C allocator calls made by the plugin's modules, which this
 * program links with their calloc, malloc and realloc wrapped.  Only the
 * plugin's own code is linked that way: the peers are shared libraries and
 * their allocations are not counted. */
#ifndef AGC_BENCH_PEERS_ALLOCATION_COUNT_H
#define AGC_BENCH_PEERS_ALLOCATION_COUNT_H

#include <cstddef>

namespace agc_bench {

struct AllocationCount {
  std::size_t calls = 0;
  std::size_t bytes = 0;  // as requested, before the allocator's rounding
};

// What the plugin's modules have allocated since the program started.
AllocationCount plugin_allocations();

}  // namespace agc_bench

#endif
