// SPDX-License-Identifier: BSD-3-Clause
/* A fixed-seed generator for the behaviour benchmark's noise, so every run
 * and every contender sees the same samples. */
#ifndef AGC_BENCH_PEERS_FIXED_SEED_NOISE_H
#define AGC_BENCH_PEERS_FIXED_SEED_NOISE_H

#include <cmath>
#include <cstdint>

namespace agc_bench {

class FixedSeedNoise {
 public:
  explicit FixedSeedNoise(uint64_t seed) : state_(seed) {}
  double uniform() {  // 0 .. 1
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }
  double gaussian() {  // Box-Muller, one value of each pair
    const double u = 1.0 - uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * uniform());
  }

 private:
  uint64_t state_;
};

}  // namespace agc_bench

#endif
