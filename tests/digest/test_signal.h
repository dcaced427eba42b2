// SPDX-License-Identifier: BSD-3-Clause
// Deterministic test audio built with integer arithmetic only, so that every
// machine generates the same samples bit for bit.  A stream is a random
// sequence of segments: silence, tones, noise, bursts, level steps, square
// waves up to the most negative sample, DC, sweeps and clicks, at levels
// from full scale down to about -96 dBFS.
#ifndef AGC_TESTS_DIGEST_TEST_SIGNAL_H
#define AGC_TESTS_DIGEST_TEST_SIGNAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  // Uniform in [low, high].
  std::int64_t between(std::int64_t low, std::int64_t high) {
    auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int64_t>(next() % span);
  }

 private:
  std::uint64_t state_;
};

// Interleaved samples in [-(full_scale + 1), full_scale].
std::vector<std::int32_t> make_test_signal(std::uint64_t seed,
                                           std::uint32_t rate,
                                           std::uint16_t channels,
                                           std::uint32_t frames,
                                           std::int32_t full_scale);

#endif
