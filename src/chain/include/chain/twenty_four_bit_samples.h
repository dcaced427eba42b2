// SPDX-License-Identifier: BSD-3-Clause
// 24-bit samples in the chain: S24_LE (the low three bytes of a 32-bit
// little-endian word) and S24_3LE (three packed little-endian bytes) are
// processed as 32-bit samples, the 24 bits in the top of the word (the
// sample times 256), so the filter and the gain control run exactly as for
// S32_LE and the level history is in 32-bit units.  The filter's single
// precision holds a 24-bit sample exactly either way, and the gain control
// keeps eight more bits of its result until the way out, where they are
// dropped (the arithmetic shift right by 8 that libsndfile also makes
// when it writes 32-bit values to a 24-bit file).
//
// On the way in the top byte of an S24_LE word is ignored, sign-extended
// or not; on the way out it is written as the sign extension.  The bytes
// are assembled one by one, so the same code serves either host order.
#ifndef AGC_CHAIN_TWENTY_FOUR_BIT_SAMPLES_H
#define AGC_CHAIN_TWENTY_FOUR_BIT_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace agc::chain::twenty_four_bit {

// The chain's 32-bit value of the stream sample at `sample`.
inline int32_t read_sample(const unsigned char *sample) {
  const uint32_t word = uint32_t{sample[0]} << 8 | uint32_t{sample[1]} << 16 |
                        uint32_t{sample[2]} << 24;
  return static_cast<int32_t>(word);
}

// Writes the chain's `value` as a stream sample of `stream_bytes` (3 or 4).
inline void write_sample(unsigned char *sample, int32_t value,
                         unsigned int stream_bytes) {
  const uint32_t word = static_cast<uint32_t>(value);
  sample[0] = static_cast<unsigned char>(word >> 8);
  sample[1] = static_cast<unsigned char>(word >> 16);
  sample[2] = static_cast<unsigned char>(word >> 24);
  if (stream_bytes == 4) sample[3] = value < 0 ? 0xFF : 0x00;
}

// `count` stream samples of `stream_bytes` each at `stream` as native
// 32-bit samples at `chain`.  The two may be the same buffer: the last
// sample goes first, so none is overwritten before it is read.
inline void to_chain(void *chain, const void *stream, size_t count,
                     unsigned int stream_bytes) {
  auto *to = static_cast<unsigned char *>(chain);
  const auto *from = static_cast<const unsigned char *>(stream);
  for (size_t i = count; i-- > 0;) {
    const int32_t value = read_sample(from + i * stream_bytes);
    std::memcpy(to + i * sizeof value, &value, sizeof value);
  }
}

// `count` native 32-bit samples at `chain` as stream samples of
// `stream_bytes` each at `stream`.  The two may be the same buffer: the
// first sample goes first, and a stream sample is never wider.
inline void to_stream(void *stream, const void *chain, size_t count,
                      unsigned int stream_bytes) {
  auto *to = static_cast<unsigned char *>(stream);
  const auto *from = static_cast<const unsigned char *>(chain);
  for (size_t i = 0; i < count; ++i) {
    int32_t value;
    std::memcpy(&value, from + i * sizeof value, sizeof value);
    write_sample(to + i * stream_bytes, value, stream_bytes);
  }
}

}  // namespace agc::chain::twenty_four_bit

#endif
