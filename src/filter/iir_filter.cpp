#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "filter/filter.h"
#include "filter/sample_conversion.h"

namespace {

// The newest three values of one channel, newest first: the recursion reads
// the first two, and all three become the channel's history.
struct window {
  float newest, second, oldest;

  void push(float value) {
    oldest = second;
    second = newest;
    newest = value;
  }
};

struct coefficients {
  float b0, b1, b2, a1, a2;
};

template <typename Sample>
concept sample_type = std::same_as<Sample, int16_t> || std::same_as<Sample, int32_t>;

// Filters `Group` adjacent channels, starting at `first`, over the whole
// period.  Channels never mix, so a group runs on its own with its
// histories in a window of locals per channel: nothing else is needed
// however long the period is, a period shorter than three frames moves the
// older frames back by its length, and the recursions of a group's
// channels can run side by side.
template <size_t Group, sample_type Sample>
void filter_group(Sample *samples, filter_state *state, uint32_t frames,
                  size_t stride, size_t first, const coefficients &k) {
  std::array<window, Group> x, y;
  std::array<size_t, Group> slot;
  for (size_t g = 0; g < Group; ++g) {
    slot[g] = stride - 1 - (first + g);  // histories: last channel first
    const float *in = state->previous_inputs + slot[g];
    const float *out = state->previous_outputs + slot[g];
    x[g] = {in[0], in[stride], in[2 * stride]};
    y[g] = {out[0], out[stride], out[2 * stride]};
  }
  Sample *frame_samples = samples + first;
  for (uint32_t frame = 0; frame < frames; ++frame, frame_samples += stride) {
    for (size_t g = 0; g < Group; ++g) {
      const float input = static_cast<float>(frame_samples[g]);
      // Direct form I, grouped and rounded step by step exactly like this:
      // the output is defined by this order of single-precision operations.
      float acc = +0.0f;
      acc = acc + (input * k.b0 - y[g].newest * k.a1);
      acc = acc + (x[g].newest * k.b1 - y[g].second * k.a2);
      const float output = x[g].second * k.b2 + acc;
      x[g].push(input);
      y[g].push(output);
      frame_samples[g] = agc::filter::to_sample<Sample>(output);
    }
  }
  for (size_t g = 0; g < Group; ++g) {
    float *in = state->previous_inputs + slot[g];
    float *out = state->previous_outputs + slot[g];
    in[0] = x[g].newest, in[stride] = x[g].second, in[2 * stride] = x[g].oldest;
    out[0] = y[g].newest, out[stride] = y[g].second, out[2 * stride] = y[g].oldest;
  }
}

template <sample_type Sample>
void filter_period(Sample *samples, filter_state *state, uint32_t frames,
                   uint16_t channels) {
  const coefficients k{state->numerator[0], state->numerator[1],
                       state->numerator[2], state->denominator[1],
                       state->denominator[2]};
  // Pairs of channels: two recursions side by side keep the arithmetic
  // units busy while each waits for its previous output.
  size_t first = 0;
  for (; first + 2 <= channels; first += 2)
    filter_group<2>(samples, state, frames, channels, first, k);
  if (first < channels)
    filter_group<1>(samples, state, frames, channels, first, k);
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
