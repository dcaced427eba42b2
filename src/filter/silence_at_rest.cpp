// SPDX-License-Identifier: BSD-3-Clause
#include "filter/silence_at_rest.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "scalar_recursion.h"

namespace agc::filter {

namespace {

// Channel c's newest history entry is at channels - 1 - c, the one before
// it `channels` further on: the loop goes over entries, not channels.
bool at_rest(const filter_state &state, uint16_t channels) {
  const scalar_coefficients k{state.numerator[0], state.numerator[1],
                              state.numerator[2], state.denominator[1],
                              state.denominator[2]};
  for (size_t p = 0; p < channels; ++p) {
    const float x1 = state.previous_inputs[p];
    const float x2 = state.previous_inputs[p + channels];
    const float y1 = state.previous_outputs[p];
    const float y2 = state.previous_outputs[p + channels];
    const uint32_t y = std::bit_cast<uint32_t>(y1);
    if (std::bit_cast<uint32_t>(x1) != 0 || std::bit_cast<uint32_t>(x2) != 0 ||
        std::bit_cast<uint32_t>(y2) != y || !(std::fabs(y1) < 1.0f) ||
        std::bit_cast<uint32_t>(scalar_recursion(+0.0f, x1, x2, y1, y2, k)) !=
            y)
      return false;
  }
  return true;
}

// In chunks whose samples are or-ed together, which the compiler does in
// vector lanes, with a way out between them.
template <typename Sample>
bool silent(const Sample *samples, size_t count) {
  constexpr size_t kChunk = 64;
  size_t i = 0;
  for (; i + kChunk <= count; i += kChunk) {
    Sample any = 0;
    for (size_t j = 0; j < kChunk; ++j) any |= samples[i + j];
    if (any != 0) return false;
  }
  Sample any = 0;
  for (; i < count; ++i) any |= samples[i];
  return any == 0;
}

}  // namespace

bool pass_silence_at_rest(const void *samples, filter_state *filter_state,
                          uint32_t frames, uint16_t channels,
                          uint16_t bits_per_sample) {
  if (frames < 3 || channels == 0 || !at_rest(*filter_state, channels))
    return false;
  const size_t count = size_t{frames} * channels;
  if (!(bits_per_sample == 16
            ? silent(static_cast<const int16_t *>(samples), count)
            : silent(static_cast<const int32_t *>(samples), count)))
    return false;
  // The last three frames' inputs were 0 and their outputs the resting
  // value.
  for (size_t p = 0; p < size_t{3} * channels; ++p) {
    filter_state->previous_inputs[p] = +0.0f;
    filter_state->previous_outputs[p] =
        filter_state->previous_outputs[p % channels];
  }
  return true;
}

}  // namespace agc::filter
