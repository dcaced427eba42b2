// SPDX-License-Identifier: BSD-3-Clause
/* The costliest 10 ms windows: the plugin's full chain, with the default
 * keys and with the speech-aware levelling's, over each onset signal,
 * every window timed on its own, against the typical window of the same
 * chain over the speech programme. */
#ifndef AGC_BENCH_PEERS_WORST_WINDOWS_H
#define AGC_BENCH_PEERS_WORST_WINDOWS_H

#include "test_signals.h"

namespace agc_bench {

void register_worst_window_benchmarks(const StreamFormat &format);

void print_worst_window_tables();

}  // namespace agc_bench

#endif
