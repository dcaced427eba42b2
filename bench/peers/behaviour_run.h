// SPDX-License-Identifier: BSD-3-Clause
/* One signal through a new stream of a contender, in the contender's
 * transfer size, and many such runs spread over a few threads. */
#ifndef AGC_BENCH_PEERS_BEHAVIOUR_RUN_H
#define AGC_BENCH_PEERS_BEHAVIOUR_RUN_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "behaviour_metrics.h"
#include "behaviour_rows.h"

namespace agc_bench {

struct Processed {
  Run run;
  size_t above_clip = 0;  // output samples above the plugin's default clip level
};

// Runs `signal` through a new stream of `row`, in blocks of the row's
// transfer size; the output is moved `delay_frames` earlier, so that the
// metrics compare each window with what the contender made of it.
Processed run_signal(const Row &row, const Signal &signal, uint32_t delay_frames);

// Calls `task` for 0 .. count-1 on up to AGC_BENCH_THREADS threads (4 when
// unset).
void for_each_parallel(size_t count, const std::function<void(size_t)> &task);

}  // namespace agc_bench

#endif
