// SPDX-License-Identifier: BSD-3-Clause
/* The plugin's transfer callback driven as alsa-lib drives it for a
 * stream: private data and init as for an opened PCM, then each block of a
 * client handed at its position in the ring, on interleaved areas. */
#ifndef AGC_BENCH_PEERS_PLUGIN_TRANSFER_STREAM_H
#define AGC_BENCH_PEERS_PLUGIN_TRANSFER_STREAM_H

#include <memory>

#include "agc/agc_parameters.h"
#include "contender.h"

namespace agc_bench {

// A stream of `format` whose PCM block set `parameters` (rewind_windows
// among them), with a ring buffer of `buffer_us` microseconds rounded
// up to whole blocks of format.block_frames(), so that each block the
// caller hands is one transfer.
std::unique_ptr<Stream> open_plugin_transfer(
    const StreamFormat &format,
    const agc::parameters &parameters = agc::parameters{},
    unsigned int buffer_us = 100000);

}  // namespace agc_bench

#endif
