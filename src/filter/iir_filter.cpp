#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/unpacked_single.h"
#include "filter/filter.h"
#include "filter/sample_conversion.h"

namespace {

// Up to four adjacent channels ride side by side in the lanes of one
// vector.  Each lane is rounded exactly like the scalar operation, so the
// recursions of a group cost one pass along the dependency chain per frame
// instead of one per channel.  Where the target has no vector unit the
// compiler splits the lanes into scalar operations with the same results.
// With the integer routines there is nothing to gain from lanes: each
// channel runs alone, its values in plain registers rather than in a
// vector kept in memory.
#if AGC_INTEGER_ARITHMETIC
constexpr size_t kMaxGroup = 1;
using lanes = std::array<float, kMaxGroup>;
lanes splat(float value) {
  lanes all;
  all.fill(value);
  return all;
}
#else
constexpr size_t kMaxGroup = 4;
typedef float lanes __attribute__((vector_size(4 * sizeof(float))));
lanes splat(float value) { return lanes{} + value; }
#endif
typedef int32_t whole_lanes __attribute__((vector_size(4 * sizeof(int32_t))));

#if AGC_INTEGER_ARITHMETIC
// The coefficients also unpacked, once per period, for the unpacked chain
// of the recursion; `normal` is false if any is not a normal number.
struct unpacked_coefficients {
  agc::exact::single::value b0, b1, b2, a1, a2;
  bool normal;
};
#endif

struct coefficients {
  lanes b0, b1, b2, a1, a2;
#if AGC_INTEGER_ARITHMETIC
  unpacked_coefficients unpacked;
#endif
};

template <typename Sample>
concept sample_type = std::same_as<Sample, int16_t> || std::same_as<Sample, int32_t>;

#if AGC_INTEGER_ARITHMETIC
// Without floating-point hardware the lanes are split into scalar
// operations anyway; each goes through the integer routine that returns
// the IEEE operation's bits, instead of a soft-float library call.
template <size_t Group, sample_type Sample>
lanes read_inputs(const Sample *samples) {
  lanes input{};
  for (size_t g = 0; g < Group; ++g) input[g] = agc::exact::to_float(samples[g]);
  return input;
}

unpacked_coefficients unpacked_of(const coefficients &k) {
  using agc::exact::single::unpack;
  unpacked_coefficients u{};
  u.normal = unpack(k.b0[0], u.b0) & unpack(k.b1[0], u.b1) &
             unpack(k.b2[0], u.b2) & unpack(k.a1[0], u.a1) &
             unpack(k.a2[0], u.a2);
  return u;
}

// The grouping and rounding of the vector form below, through the packed
// integer routines: right for every value.
AGC_EXACT_INLINE float packed_recursion(float input, float x1, float x2,
                                        float y1, float y2,
                                        const coefficients &k) {
  using namespace agc::exact;
  float acc = +0.0f;
  acc = add(acc, subtract(multiply(input, k.b0[0]), multiply(y1, k.a1[0])));
  acc = add(acc, subtract(multiply(x1, k.b1[0]), multiply(y2, k.a2[0])));
  return add(multiply(x2, k.b2[0]), acc);
}

// The same chain on unpacked values, packing only its result, for the
// common case where every operand and every intermediate result is a
// normal number; anything else takes the packed routines from the start.
// Adding the first difference to +0 leaves a normal number as it is.
AGC_EXACT_INLINE float recursion_step(float input, float x1, float x2,
                                      float y1, float y2,
                                      const coefficients &k) {
  namespace single = agc::exact::single;
  const unpacked_coefficients &u = k.unpacked;
  single::value in, px1, px2, py1, py2;
  if (u.normal & single::unpack(input, in) & single::unpack(x1, px1) &
      single::unpack(x2, px2) & single::unpack(y1, py1) &
      single::unpack(y2, py2)) {
    bool in_range = true;
    const single::value first = single::add(
        single::multiply(in, u.b0, in_range),
        single::negate(single::multiply(py1, u.a1, in_range)), in_range);
    const single::value second = single::add(
        single::multiply(px1, u.b1, in_range),
        single::negate(single::multiply(py2, u.a2, in_range)), in_range);
    const single::value acc = single::add(first, second, in_range);
    const single::value output =
        single::add(single::multiply(px2, u.b2, in_range), acc, in_range);
    if (in_range) return single::pack(output);
  }
  return packed_recursion(input, x1, x2, y1, y2, k);
}

template <size_t Group>
AGC_EXACT_INLINE lanes recursion(const lanes &input, const lanes &x1,
                                 const lanes &x2, const lanes &y1,
                                 const lanes &y2, const coefficients &k) {
  lanes output{};
  for (size_t g = 0; g < Group; ++g)
    output[g] = recursion_step(input[g], x1[g], x2[g], y1[g], y2[g], k);
  return output;
}

template <size_t Group, sample_type Sample>
void store(Sample *samples, const lanes &output) {
  for (size_t g = 0; g < Group; ++g)
    samples[g] = agc::filter::to_sample<Sample>(output[g]);
}
#else
template <size_t Group, sample_type Sample>
lanes read_inputs(const Sample *samples) {
  whole_lanes read{};
  for (size_t g = 0; g < Group; ++g) read[g] = samples[g];
  return __builtin_convertvector(read, lanes);
}

// Direct form I, grouped and rounded step by step exactly like this: the
// output is defined by this order of single-precision operations.
template <size_t Group>
lanes recursion(const lanes &input, const lanes &x1, const lanes &x2,
                const lanes &y1, const lanes &y2, const coefficients &k) {
  lanes acc{};  // +0.0 in every lane
  acc = acc + (input * k.b0 - y1 * k.a1);
  acc = acc + (x1 * k.b1 - y2 * k.a2);
  return x2 * k.b2 + acc;
}

// Writes the group's outputs back as samples, each as to_sample() converts
// it.
template <size_t Group>
void store(int32_t *samples, const lanes &output) {
  for (size_t g = 0; g < Group; ++g)
    samples[g] = agc::filter::to_sample<int32_t>(output[g]);
}

// For 16-bit samples, clamping to -32768..32767 before truncating gives the
// same integers as truncating first and saturating after (both limits are
// whole numbers), and lets every lane convert at once.
template <size_t Group>
void store(int16_t *samples, lanes output) {
  const lanes low = lanes{} - 32768.0f, high = lanes{} + 32767.0f;
  output = output < low ? low : output;
  output = output > high ? high : output;
  const whole_lanes whole = __builtin_convertvector(output, whole_lanes);
  for (size_t g = 0; g < Group; ++g)
    samples[g] = static_cast<int16_t>(whole[g]);
}

#endif

// Filters `Group` adjacent channels, starting at `first`, over the whole
// period.  Channels never mix, so a group runs on its own with its
// histories in locals, the newest three values per channel: nothing else
// is needed however long the period is, and a period shorter than three
// frames moves the older frames back by its length.
template <size_t Group, sample_type Sample>
void filter_group(Sample *samples, filter_state *state, uint32_t frames,
                  size_t stride, size_t first, const coefficients &k) {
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
  Sample *frame_samples = samples + first;
  for (uint32_t frame = 0; frame < frames; ++frame, frame_samples += stride) {
    const lanes input = read_inputs<Group>(frame_samples);
    const lanes output = recursion<Group>(input, x1, x2, y1, y2, k);
    x3 = x2, x2 = x1, x1 = input;
    y3 = y2, y2 = y1, y1 = output;
    store<Group>(frame_samples, output);
  }
  for (size_t g = 0; g < Group; ++g) {
    float *in = state->previous_inputs + slot[g];
    float *out = state->previous_outputs + slot[g];
    in[0] = x1[g], in[stride] = x2[g], in[2 * stride] = x3[g];
    out[0] = y1[g], out[stride] = y2[g], out[2 * stride] = y3[g];
  }
}

template <sample_type Sample>
void filter_period(Sample *samples, filter_state *state, uint32_t frames,
                   uint16_t channels) {
  coefficients k{};
  k.b0 = splat(state->numerator[0]);
  k.b1 = splat(state->numerator[1]);
  k.b2 = splat(state->numerator[2]);
  k.a1 = splat(state->denominator[1]);
  k.a2 = splat(state->denominator[2]);
#if AGC_INTEGER_ARITHMETIC
  k.unpacked = unpacked_of(k);
#endif
  size_t first = 0;
  for (; first + kMaxGroup <= channels; first += kMaxGroup)
    filter_group<kMaxGroup>(samples, state, frames, channels, first, k);
  if constexpr (kMaxGroup > 1) {
    switch (channels - first) {
      case 3:
        filter_group<3>(samples, state, frames, channels, first, k);
        break;
      case 2:
        filter_group<2>(samples, state, frames, channels, first, k);
        break;
      case 1:
        filter_group<1>(samples, state, frames, channels, first, k);
        break;
      default:
        break;
    }
  }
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
