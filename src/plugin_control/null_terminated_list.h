// SPDX-License-Identifier: BSD-3-Clause
/* The two lists of this module are arrays of owned pointers ended by a NULL
 * slot; they record no length and grow by one slot per append. */
#ifndef AGC_PLUGIN_CONTROL_NULL_TERMINATED_LIST_H
#define AGC_PLUGIN_CONTROL_NULL_TERMINATED_LIST_H

#include <stddef.h>
#include <stdlib.h>

namespace plugin_control {

// Entries before the terminator; a NULL list is empty.
template <typename T>
size_t list_length(T *const *list) {
  size_t length = 0;
  if (list != NULL) {
    while (list[length] != NULL) ++length;
  }
  return length;
}

// Room for one more entry and the terminator, or NULL when memory is
// exhausted (the caller's assertion names the list).  realloc of a NULL
// list allocates a fresh array.
template <typename T>
T **list_grow_by_one(T **list, size_t length) {
  return static_cast<T **>(realloc(list, (length + 2) * sizeof(T *)));
}

}  // namespace plugin_control

#endif
