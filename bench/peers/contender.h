// SPDX-License-Identifier: BSD-3-Clause
/* One processor in the side-by-side benchmark.  Every contender registers
 * itself from its own source file, so the benchmark program holds whatever
 * its build found: the peers' libraries, the plugin's modules, or both. */
#ifndef AGC_BENCH_PEERS_CONTENDER_H
#define AGC_BENCH_PEERS_CONTENDER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_signals.h"

namespace agc_bench {

class Stream {
 public:
  virtual ~Stream() = default;
  // Processes one block of `frames` interleaved frames.  `source` may be
  // overwritten (the plugin filters in place); `destination` does not
  // overlap it.
  virtual void process(void *source, void *destination, uint32_t frames) = 0;
};

struct Contender {
  const char *name;       // row label
  int order;              // rows are sorted by it
  bool is_peer;           // rows of other projects get a ratio to the plugin
  bool s32;               // takes 32-bit samples as well as 16-bit ones
  std::unique_ptr<Stream> (*open)(const StreamFormat &format);
  // When set, turns the programme into this contender's input once, before
  // any timing (the gain control alone takes the filtered programme).
  void (*prepare_input)(const StreamFormat &format,
                        std::vector<uint8_t> &programme);
};

std::vector<Contender> &contenders();

struct ContenderRegistration {
  explicit ContenderRegistration(const Contender &contender) {
    contenders().push_back(contender);
  }
};

// A line of the memory table, measured when the table is printed.
struct MemoryFact {
  const char *label;
  std::string (*measure)();
};

std::vector<MemoryFact> &memory_facts();

struct MemoryFactRegistration {
  explicit MemoryFactRegistration(const MemoryFact &fact) {
    memory_facts().push_back(fact);
  }
};

// Row names the tables compute their ratios from.
inline constexpr const char *kPluginChain = "plugin full chain";
inline constexpr const char *kPluginLevelling = "plugin full chain, levelling";
inline constexpr const char *kRecursionOnly = "recursion-only loop";
inline constexpr const char *kSwitchOffCopy = "plugin switch-off copy";
inline constexpr const char *kMemcpy = "memcpy";

}  // namespace agc_bench

#endif
