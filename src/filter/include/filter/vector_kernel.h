// SPDX-License-Identifier: BSD-3-Clause
// The filter's form for targets with floating-point hardware: up to four
// adjacent channels ride side by side in the lanes of one vector.  Each
// lane is rounded exactly like the scalar recursion (scalar_recursion.h),
// so the recursions of a group cost one pass along the dependency chain per
// frame instead of one per channel.  Where the target has no vector unit
// the compiler splits the lanes into scalar operations with the same
// results.
//
// The kernel shows each frame's outputs and stored samples to an
// observer, which computes whatever it needs in the same loop, where its
// work runs in the recursion's shadow; the kernel knows nothing of what it
// computes.  An observer type provides
//   template <size_t Group, typename Sample> struct group {
//     group(Observer &observer, size_t first_channel);
//     void source(const Sample *samples, uint32_t frame_index);
//     void frame(const lanes &output, const sample_lanes &stored,
//                uint32_t frame_index);
//     void finish();
//   };
// where `samples` are the group's source samples of the frame, shown
// before the frame's filtered samples overwrite them (the source and the
// destination may be one buffer), lane g of `output` is the recursion's
// output for channel first_channel + g and lane g of `stored` the sample
// just written for it (lanes from Group on mean nothing).
#ifndef AGC_FILTER_VECTOR_KERNEL_H
#define AGC_FILTER_VECTOR_KERNEL_H

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/vector_target.h"
#include "filter/filter.h"
#include "filter/vector_lanes.h"
#if AGC_VECTOR_SSE2
#include "filter/x86/vector_kernel_sse2.h"
#endif

namespace agc::filter::vector {

inline lanes splat(float value) { return lanes{} + value; }

struct coefficients {
  lanes b0, b1, b2, a1, a2;
};

// Direct form I, grouped and rounded step by step like the scalar
// recursion, less its first step: the accumulator starts at +0, and adding
// +0 changes nothing but -0, which input * b0 - y1 * a1 never is.  The
// input is a whole number, so input * b0 (b0 > 0) is never -0 either, and
// a difference is -0 only when its left operand is.  That step was a
// quarter of the chain each output waits on for the previous one.
inline lanes recursion(const lanes &input, const lanes &x1, const lanes &x2,
                       const lanes &y1, const lanes &y2,
                       const coefficients &k) {
  const lanes newest = input * k.b0 - y1 * k.a1;
  const lanes older = x1 * k.b1 - y2 * k.a2;
  return x2 * k.b2 + (newest + older);
}

// The group's samples read into the lanes, and its outputs written back
// as samples, each as to_sample() converts it, returning the samples
// written.  For 16-bit samples, clamping to -32768..32767 before truncating
// gives the same integers as truncating first and saturating after (both
// limits are whole numbers), and lets every lane convert at once.  A finite
// output is always clamped the same way; the filter's outputs are never
// NaN.  The SSE2 forms are in x86/vector_kernel_sse2.h.
#if !AGC_VECTOR_SSE2
template <size_t Group, sample_type Sample>
lanes read_inputs(const Sample *samples) {
  sample_lanes read{};
  for (size_t g = 0; g < Group; ++g) read[g] = samples[g];
  return __builtin_convertvector(read, lanes);
}

template <size_t Group>
sample_lanes store(int32_t *samples, const lanes &output) {
  sample_lanes stored{};
  for (size_t g = 0; g < Group; ++g) {
    samples[g] = agc::exact::to_sample<int32_t>(output[g]);
    stored[g] = samples[g];
  }
  return stored;
}

template <size_t Group>
sample_lanes store(int16_t *samples, lanes output) {
  const lanes low = lanes{} - 32768.0f, high = lanes{} + 32767.0f;
  output = output < low ? low : output;
  output = output > high ? high : output;
  const sample_lanes whole = __builtin_convertvector(output, sample_lanes);
  for (size_t g = 0; g < Group; ++g)
    samples[g] = static_cast<int16_t>(whole[g]);
  return whole;
}
#endif

// Observes nothing: the plain filter.
struct no_observer {
  template <size_t Group, typename Sample>
  struct group {
    group(no_observer &, size_t) {}
    void source(const Sample *, uint32_t) {}
    void frame(const lanes &, const sample_lanes &, uint32_t) {}
    void finish() {}
  };
};

// Filters `Group` adjacent channels, starting at `first`, over the whole
// period, showing `observer` each frame.  Channels never mix, so a group
// runs on its own with its histories in locals, the newest
// three values per channel: nothing else is needed however long the period
// is, and a period shorter than three frames moves the older frames back
// by its length.
template <size_t Group, sample_type Sample, typename Observer>
void filter_group(const Sample *source, Sample *filtered,
                  filter_state *state, uint32_t frames, size_t stride,
                  size_t first, const coefficients &k, Observer &observer) {
  static_assert(Group >= 1 && Group <= kMaxGroup);
  lanes x1{}, x2{}, x3{}, y1{}, y2{}, y3{};  // newest, second, oldest
  std::array<size_t, Group> slot;
  for (size_t g = 0; g < Group; ++g) {
    slot[g] = stride - 1 - (first + g);  // histories: last channel first
    const float *in = state->previous_inputs + slot[g];
    const float *out = state->previous_outputs + slot[g];
    x1[g] = in[0], x2[g] = in[stride], x3[g] = in[2 * stride];
    y1[g] = out[0], y2[g] = out[stride], y3[g] = out[2 * stride];
  }
  typename Observer::template group<Group, Sample> group_observer(observer,
                                                                  first);
  const Sample *frame_source = source + first;
  Sample *frame_filtered = filtered + first;
  for (uint32_t frame = 0; frame < frames;
       ++frame, frame_source += stride, frame_filtered += stride) {
    const lanes input = read_inputs<Group>(frame_source);
    group_observer.source(frame_source, frame);
    const lanes output = recursion(input, x1, x2, y1, y2, k);
    x3 = x2, x2 = x1, x1 = input;
    y3 = y2, y2 = y1, y1 = output;
    group_observer.frame(output, store<Group>(frame_filtered, output), frame);
  }
  group_observer.finish();
  for (size_t g = 0; g < Group; ++g) {
    float *in = state->previous_inputs + slot[g];
    float *out = state->previous_outputs + slot[g];
    in[0] = x1[g], in[stride] = x2[g], in[2 * stride] = x3[g];
    out[0] = y1[g], out[stride] = y2[g], out[2 * stride] = y3[g];
  }
}

// Filters frames * channels interleaved samples of `source` into
// `filtered`, as filter_add_IIR_filter does in place, with `observer`
// watching every channel.  The two are one buffer or do not overlap: each
// frame is read before it is written, so the staging copy of a source that
// must keep its samples costs no pass of its own.
template <sample_type Sample, typename Observer>
void filter_period(const Sample *source, Sample *filtered,
                   filter_state *state, uint32_t frames, uint16_t channels,
                   Observer &observer) {
  const coefficients k{splat(state->numerator[0]), splat(state->numerator[1]),
                       splat(state->numerator[2]),
                       splat(state->denominator[1]),
                       splat(state->denominator[2])};
  size_t first = 0;
  for (; first + kMaxGroup <= channels; first += kMaxGroup)
    filter_group<kMaxGroup>(source, filtered, state, frames, channels, first,
                            k, observer);
  switch (channels - first) {
    case 3:
      filter_group<3>(source, filtered, state, frames, channels, first, k,
                      observer);
      break;
    case 2:
      filter_group<2>(source, filtered, state, frames, channels, first, k,
                      observer);
      break;
    case 1:
      filter_group<1>(source, filtered, state, frames, channels, first, k,
                      observer);
      break;
    default:
      break;
  }
}

}  // namespace agc::filter::vector

#endif
