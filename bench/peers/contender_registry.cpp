// SPDX-License-Identifier: BSD-3-Clause
// The lists every contender and memory fact registers itself in, shared by
// the benchmark programs.
#include "contender.h"

namespace agc_bench {

std::vector<Contender> &contenders() {
  static std::vector<Contender> list;
  return list;
}

std::vector<MemoryFact> &memory_facts() {
  static std::vector<MemoryFact> list;
  return list;
}

}  // namespace agc_bench
