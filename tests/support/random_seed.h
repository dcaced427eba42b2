// SPDX-License-Identifier: BSD-3-Clause
// Seeds for randomized tests: fresh each run, printed so that a failure can
// be replayed with AGC_TEST_SEED=<seed>.
#ifndef AGC_TESTS_SUPPORT_RANDOM_SEED_H
#define AGC_TESTS_SUPPORT_RANDOM_SEED_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace agc::test {

inline uint64_t random_seed() {
  uint64_t seed;
  if (const char *given = std::getenv("AGC_TEST_SEED")) {
    seed = std::strtoull(given, nullptr, 0);
  } else {
    std::random_device device;
    seed = (uint64_t{device()} << 32) | device();
  }
  std::printf("random seed: AGC_TEST_SEED=%llu\n",
              static_cast<unsigned long long>(seed));
  return seed;
}

}  // namespace agc::test

#endif
