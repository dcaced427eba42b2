// SPDX-License-Identifier: BSD-3-Clause
// The count lives in a thread-specific value of a key the plugin makes when
// it is loaded, rather than in ELF thread-local storage: with a
// thread-local variable in the plugin, a process streaming through it on
// the emulated 32-bit ARM target grew by 2 MiB.  Without the key (the C
// library refused to make one) opens are not counted.
#include "nested_open.h"

#include <pthread.h>

namespace {

pthread_key_t depth_key;
bool have_depth_key = false;

__attribute__((constructor)) void make_depth_key() {
  have_depth_key = pthread_key_create(&depth_key, nullptr) == 0;
}

__attribute__((destructor)) void delete_depth_key() {
  if (have_depth_key) pthread_key_delete(depth_key);
}

uintptr_t current_depth() {
  return have_depth_key
             ? reinterpret_cast<uintptr_t>(pthread_getspecific(depth_key))
             : 0;
}

void set_depth(uintptr_t depth) {
  if (have_depth_key) {
    pthread_setspecific(depth_key, reinterpret_cast<void *>(depth));
  }
}

}  // namespace

nested_open::nested_open() : depth_(current_depth() + 1) { set_depth(depth_); }

nested_open::~nested_open() { set_depth(depth_ - 1); }
