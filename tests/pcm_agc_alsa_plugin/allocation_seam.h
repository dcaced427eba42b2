// SPDX-License-Identifier: BSD-3-Clause
// The C allocator as the code linked into this test executable calls it
// (the executable is linked with --wrap for malloc, calloc, realloc and
// free): calls can be counted over a stretch of code, and the calls from a
// chosen site can be made to fail as exhausted memory does.  alsa-lib's own
// allocations are not seen.
#ifndef AGC_TESTS_PCM_AGC_ALSA_PLUGIN_ALLOCATION_SEAM_H
#define AGC_TESTS_PCM_AGC_ALSA_PLUGIN_ALLOCATION_SEAM_H

#include <stddef.h>

#include <vector>

namespace allocation {

// Where an allocation is called from: the return address of its call.
using site = const void *;

// Starts counting afresh; when `failing_site` is given, every allocation
// (malloc, calloc or realloc) called from there returns NULL.
void start(site failing_site = nullptr);
void stop();

// What was counted between start and stop.
int allocations();
int releases();
// The most bytes one allocation asked for.
size_t largest();
// The sites of the allocations counted, each once, in the order of their
// first call.
std::vector<site> sites();

}  // namespace allocation

#endif
