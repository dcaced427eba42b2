// SPDX-License-Identifier: BSD-3-Clause
/* The contenders of the behaviour benchmark: the plugin as configuration
 * files set it (the examples, and the benchmark's own rows file), each at
 * the transfer sizes clients hand it, and the peers' gain controls at the
 * settings their search found best. */
#ifndef AGC_BENCH_PEERS_BEHAVIOUR_ROWS_H
#define AGC_BENCH_PEERS_BEHAVIOUR_ROWS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agc/agc_parameters.h"
#include "contender.h"

namespace agc_bench {

enum Job : unsigned { kMicrophone = 1, kPlayback = 2 };

struct Row {
  std::string name;
  uint16_t bits;
  uint32_t transfer_frames;  // the client's block; the peers take 10 ms only
  unsigned jobs;             // the jobs it takes part in
  std::function<std::unique_ptr<Stream>(const StreamFormat &)> open;
  bool is_plugin = false;
  agc::parameters parameters;  // the plugin's, as its PCM block sets them
};

// A PCM block of a configuration file that sets the plugin's parameters.
struct PluginBlock {
  std::string name;  // for the tables
  unsigned jobs;
  agc::parameters parameters;
};

// The plugin blocks of `file`: every pcm.NAME of type agc_alsa_plugin, or
// whose slave is one, read as the plugin's open reads them.  A block whose
// keys the plugin refuses is reported on stderr and left out.  The
// examples' names tell their job ("capture", "playback"); other blocks
// take part in both.
std::vector<PluginBlock> plugin_blocks(const std::string &file, bool is_example);

// The block at each transfer size, as the plugin's transfer callback runs
// it at S32.
std::vector<Row> plugin_rows(const PluginBlock &block,
                             const std::vector<uint32_t> &transfer_sizes);

// The peers at their best settings, each for the jobs those are best for.
std::vector<Row> peer_rows();

// The settings the search for the peers' best tries, for both jobs.
std::vector<Row> peer_search_rows();

}  // namespace agc_bench

#endif
