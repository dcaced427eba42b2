// SPDX-License-Identifier: BSD-3-Clause
// How the stream's samples become the processing chain's and back: S16_LE
// and S32_LE samples keep their width and are only put in native order;
// 24-bit samples (S24_LE, S24_3LE) become 32-bit ones in the chain.
#ifndef AGC_PCM_AGC_ALSA_PLUGIN_STREAM_SAMPLES_H
#define AGC_PCM_AGC_ALSA_PLUGIN_STREAM_SAMPLES_H

#include <alsa/asoundlib.h>
#include <stddef.h>
#include <string.h>

#include <bit>

#include "chain/twenty_four_bit_samples.h"
#include "little_endian_samples.h"

struct stream_samples {
  unsigned int stream_bytes;  // 2, 3 or 4: a sample's bytes in the areas
  unsigned int chain_bytes;   // 2 or 4: in the chain's staging area
  bool twenty_four_bit;
};

// For one of the supported formats.
inline stream_samples stream_samples_of(snd_pcm_format_t format) {
  switch (format) {
    case SND_PCM_FORMAT_S16_LE: return {2, 2, false};
    case SND_PCM_FORMAT_S24_3LE: return {3, 4, true};
    case SND_PCM_FORMAT_S24_LE: return {4, 4, true};
    default: return {4, 4, false};
  }
}

// Whether the stream's samples are the chain's as they are: 16 and 32-bit
// ones on a little-endian host.
inline bool chain_takes_stream_samples(const stream_samples &samples) {
  return std::endian::native == std::endian::little &&
         !samples.twenty_four_bit;
}

// `count` stream samples at `stream` as the chain's at `chain`, which may
// be the same buffer.
inline void to_chain(char *chain, const char *stream, size_t count,
                     const stream_samples &samples) {
  if (samples.twenty_four_bit) {
    agc::chain::twenty_four_bit::to_chain(chain, stream, count,
                                          samples.stream_bytes);
    return;
  }
  if (chain != stream) memcpy(chain, stream, count * samples.stream_bytes);
  little_endian_samples::to_native(chain, count, samples.stream_bytes);
}

// `count` samples of the chain at `chain` as the stream's at `stream`,
// which may be the same buffer.
inline void to_stream(char *stream, const char *chain, size_t count,
                      const stream_samples &samples) {
  if (samples.twenty_four_bit) {
    agc::chain::twenty_four_bit::to_stream(stream, chain, count,
                                           samples.stream_bytes);
    return;
  }
  if (chain != stream) memcpy(stream, chain, count * samples.stream_bytes);
  little_endian_samples::to_stream(stream, count, samples.stream_bytes);
}

#endif
