// SPDX-License-Identifier: BSD-3-Clause
// The stream's samples are little-endian (S16_LE, S32_LE) on every host,
// while the filter and the gain control, like every exported function, take
// native integers.  These put staged samples into the order the other side
// expects.  On a little-endian host the two orders are one and nothing is
// done; on a big-endian host each sample's bytes are reversed, which is the
// same step in both directions.
#ifndef AGC_PCM_AGC_ALSA_PLUGIN_LITTLE_ENDIAN_SAMPLES_H
#define AGC_PCM_AGC_ALSA_PLUGIN_LITTLE_ENDIAN_SAMPLES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <bit>

namespace little_endian_samples {

template <typename Word>
inline void reverse_bytes(char *samples, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Word word;
    memcpy(&word, samples + i * sizeof word, sizeof word);
    word = sizeof word == 2 ? static_cast<Word>(__builtin_bswap16(
                                  static_cast<uint16_t>(word)))
                            : static_cast<Word>(__builtin_bswap32(
                                  static_cast<uint32_t>(word)));
    memcpy(samples + i * sizeof word, &word, sizeof word);
  }
}

// Reorders `count` samples of `sample_bytes` (2 or 4) bytes in place.
inline void reorder(char *samples, size_t count, unsigned int sample_bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    (void)samples;
    (void)count;
    (void)sample_bytes;
  } else if (sample_bytes == 2) {
    reverse_bytes<uint16_t>(samples, count);
  } else {
    reverse_bytes<uint32_t>(samples, count);
  }
}

// Stream samples just copied into the staging area, made native.
inline void to_native(char *samples, size_t count, unsigned int sample_bytes) {
  reorder(samples, count, sample_bytes);
}

// Native samples the gain control wrote, made the stream's.
inline void to_stream(char *samples, size_t count, unsigned int sample_bytes) {
  reorder(samples, count, sample_bytes);
}

}  // namespace little_endian_samples

#endif
