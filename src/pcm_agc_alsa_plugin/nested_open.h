// SPDX-License-Identifier: BSD-3-Clause
/* Opening an instance opens its slave from inside the entry point.  A slave
 * that leads back to a PCM of this type (itself, a chain of definitions, a
 * plug above it) would recurse until the stack overflows: alsa-lib counts
 * hops for its own slaves but not through an external plugin.  So the
 * opens nested on one thread are counted, for as long as each lasts, and
 * one nested deeper than any sensible chain is refused.  A failure that
 * ends every open of the chain is reported once, by the outermost. */
#ifndef AGC_PCM_AGC_ALSA_PLUGIN_NESTED_OPEN_H
#define AGC_PCM_AGC_ALSA_PLUGIN_NESTED_OPEN_H

#include <stdint.h>

class nested_open {
 public:
  static constexpr uintptr_t kDeepest = 8;

  nested_open();
  ~nested_open();
  nested_open(const nested_open &) = delete;
  nested_open &operator=(const nested_open &) = delete;

  bool too_deep() const { return depth_ > kDeepest; }
  // Inside another open of this plugin on the same thread.
  bool nested() const { return depth_ > 1; }

 private:
  uintptr_t depth_;  // this open's, 1 for one that is not nested
};

#endif
