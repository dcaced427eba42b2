/* The programme every contender of the side-by-side benchmark processes:
 * speech-like bursts whose level sweeps from -45 to -6 dBFS, with pauses,
 * then a quiet passage followed by a step of +30 dB.  Generated from a fixed
 * seed, so every contender and every run sees the same samples. */
#ifndef AGC_BENCH_PEERS_TEST_SIGNALS_H
#define AGC_BENCH_PEERS_TEST_SIGNALS_H

#include <cstdint>
#include <vector>

namespace agc_bench {

struct StreamFormat {
  const char *name;  // column label in the tables
  uint32_t rate;
  uint16_t channels;
  uint16_t bits_per_sample;  // 16 or 32

  uint32_t block_frames() const { return rate / 100; }  // 10 ms
  uint32_t sample_bytes() const { return bits_per_sample == 16 ? 2 : 4; }
  uint32_t frame_bytes() const { return sample_bytes() * channels; }
};

// The programme in full-scale units (-1 .. 1), interleaved.
std::vector<float> make_programme(uint32_t rate, uint16_t channels);

// The programme as interleaved integer samples of the format's width.
std::vector<uint8_t> make_programme_samples(const StreamFormat &format);

}  // namespace agc_bench

#endif
