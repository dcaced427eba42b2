// SPDX-License-Identifier: BSD-3-Clause
// Helpers shared by the filter tests.
#ifndef AGC_TESTS_FILTER_FILTER_TEST_SUPPORT_H
#define AGC_TESTS_FILTER_FILTER_TEST_SUPPORT_H

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "filter/filter.h"

namespace agc::test {

struct filter_deleter {
  void operator()(filter_state *state) const {
    filter_free_filter_state(state);
  }
};
using filter_ptr = std::unique_ptr<filter_state, filter_deleter>;

inline filter_ptr new_filter(uint16_t channels, uint32_t rate = 48000) {
  return filter_ptr(filter_new_filter_state(channels, rate));
}

// Bit patterns, so that comparisons are exact and tell -0.0 from +0.0.
inline std::vector<uint32_t> bits_of(const float *values, size_t count) {
  std::vector<uint32_t> bits;
  for (size_t k = 0; k < count; ++k)
    bits.push_back(std::bit_cast<uint32_t>(values[k]));
  return bits;
}

inline std::vector<uint32_t> bits_of(const std::vector<float> &values) {
  return bits_of(values.data(), values.size());
}

}  // namespace agc::test

#endif
