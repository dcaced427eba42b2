// SPDX-License-Identifier: BSD-3-Clause
// The C allocator as the code linked into this test executable calls it
// (the executable is linked with --wrap for malloc, calloc, realloc and
// free): calls can be counted over a stretch of code, and a chosen one can
// be made to fail as exhausted memory does.  alsa-lib's own allocations are
// not seen.
#ifndef AGC_TESTS_PCM_AGC_ALSA_PLUGIN_ALLOCATION_SEAM_H
#define AGC_TESTS_PCM_AGC_ALSA_PLUGIN_ALLOCATION_SEAM_H

#include <stddef.h>

namespace allocation {

// Starts counting afresh; when `failing_call` is positive, that
// allocation (malloc, calloc or realloc, counted from 1) returns NULL.
void start(int failing_call = 0);
void stop();

// What was counted between start and stop.
int allocations();
int releases();
// The most bytes one allocation asked for.
size_t largest();

}  // namespace allocation

#endif
