// SPDX-License-Identifier: BSD-3-Clause
/* The plugin's processing chain with a chosen set of AGC parameters, one
 * analysis window per call as the plugin's transfer runs it. */
#ifndef AGC_BENCH_PEERS_TUNED_PLUGIN_STREAM_H
#define AGC_BENCH_PEERS_TUNED_PLUGIN_STREAM_H

#include <memory>

#include "agc/agc_parameters.h"
#include "contender.h"

namespace agc_bench {

std::unique_ptr<Stream> open_tuned_plugin(const StreamFormat &format,
                                          const agc::parameters &parameters);

}  // namespace agc_bench

#endif
