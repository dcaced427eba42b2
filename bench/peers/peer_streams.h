// SPDX-License-Identifier: BSD-3-Clause
/* The peers' gain controls with chosen settings, for the behaviour
 * benchmark's search of their best ones.  Both take 16-bit samples in
 * 10 ms blocks only. */
#ifndef AGC_BENCH_PEERS_PEER_STREAMS_H
#define AGC_BENCH_PEERS_PEER_STREAMS_H

#include <memory>

#include "contender.h"

namespace agc_bench {

struct SpeexdspSettings {
  float level = 8230.0f;  // the AGC's target, in 16-bit sample units
  int max_gain_db = 30;   // the library's default
  bool denoise = false;
  int noise_suppress_db = -15;  // the library's default, with denoise
};

std::unique_ptr<Stream> open_speexdsp(const StreamFormat &format,
                                      const SpeexdspSettings &settings);

struct WebrtcSettings {
  bool adaptive = true;  // adaptive digital, or fixed digital
  int target_level_dbfs = 12;  // dB below full scale
  int compression_gain_db = 9;  // the library's default
};

std::unique_ptr<Stream> open_webrtc(const StreamFormat &format,
                                    const WebrtcSettings &settings);

}  // namespace agc_bench

#endif
