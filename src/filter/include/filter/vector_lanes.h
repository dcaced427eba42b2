// SPDX-License-Identifier: BSD-3-Clause
// The vector kernel's lanes: up to four channels' values side by side, as
// floats for the recursion and as whole numbers for the stored samples.
#ifndef AGC_FILTER_VECTOR_LANES_H
#define AGC_FILTER_VECTOR_LANES_H

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace agc::filter::vector {

template <typename Sample>
concept sample_type = std::same_as<Sample, int16_t> || std::same_as<Sample, int32_t>;

inline constexpr size_t kMaxGroup = 4;
typedef float lanes __attribute__((vector_size(kMaxGroup * sizeof(float))));
typedef int32_t sample_lanes
    __attribute__((vector_size(kMaxGroup * sizeof(int32_t))));

}  // namespace agc::filter::vector

#endif
