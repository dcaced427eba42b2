#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "filter/filter.h"
#include "filter/sample_conversion.h"

namespace {

template <typename Sample>
  requires std::same_as<Sample, int16_t> || std::same_as<Sample, int32_t>
void filter_period(Sample *samples, filter_state *state, uint32_t frames,
                   uint16_t channels) {
  const float b0 = state->numerator[0];
  const float b1 = state->numerator[1];
  const float b2 = state->numerator[2];
  const float a1 = state->denominator[1];
  const float a2 = state->denominator[2];
  const size_t width = channels;
  float *const inputs = state->previous_inputs;
  float *const outputs = state->previous_outputs;

  // While the period runs, the three frames of each history form a ring:
  // a frame's values replace the oldest frame's, so nothing but the
  // histories themselves is needed however long the period is.  The ring is
  // turned back to newest-first order at the end, which for periods shorter
  // than three frames moves the older frames back by the period's length.
  size_t newest = 0, second = 1, oldest = 2;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const float *x1 = inputs + newest * width;
    const float *x2 = inputs + second * width;
    const float *y1 = outputs + newest * width;
    const float *y2 = outputs + second * width;
    float *x0 = inputs + oldest * width;
    float *y0 = outputs + oldest * width;
    for (size_t channel = 0; channel < width; ++channel) {
      const size_t slot = width - 1 - channel;  // last channel first
      const float x = static_cast<float>(*samples);
      // Direct form I, grouped and rounded step by step exactly like this:
      // the output is defined by this order of single-precision operations.
      float acc = +0.0f;
      acc = acc + (x * b0 - y1[slot] * a1);
      acc = acc + (x1[slot] * b1 - y2[slot] * a2);
      const float y = x2[slot] * b2 + acc;
      x0[slot] = x;
      y0[slot] = y;
      *samples++ = agc::filter::to_sample<Sample>(y);
    }
    const size_t reused = oldest;
    oldest = second;
    second = newest;
    newest = reused;
  }
  std::rotate(inputs, inputs + newest * width, inputs + 3 * width);
  std::rotate(outputs, outputs + newest * width, outputs + 3 * width);
}

}  // namespace

extern "C" void filter_add_IIR_filter(void *samples, filter_state *filter_state,
                                      uint32_t frames, uint16_t channels,
                                      uint16_t bits_per_sample) {
  if (bits_per_sample == 16) {
    filter_period(static_cast<int16_t *>(samples), filter_state, frames,
                  channels);
  } else {
    filter_period(static_cast<int32_t *>(samples), filter_state, frames,
                  channels);
  }
}
