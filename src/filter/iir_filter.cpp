#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "agc/level_measurement.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/unpacked_single.h"
#include "filter/filter.h"
#include "filter_coefficients.h"
#include "filter/filter_levels.h"
#include "sample_conversion.h"

namespace {

template <typename Sample>
concept sample_type = std::same_as<Sample, int16_t> || std::same_as<Sample, int32_t>;

#if AGC_INTEGER_ARITHMETIC
// Without floating-point hardware each channel runs alone, its values in
// plain registers, and every operation goes through an integer routine
// that returns the IEEE operation's bits instead of a soft-float call.
namespace single = agc::exact::single;

struct coefficients {
  float b0, b1, b2, a1, a2;
  single::value b0_unpacked, a1_unpacked, a2_unpacked;
  // Whether the unpacked chain below applies: every coefficient a normal
  // number, and b1 = -2 b0 and b2 = b0 exactly, as in every row of the
  // high-pass table.
  bool mirrored;
};

constexpr bool every_row_mirrored() {
  for (const auto &row : agc::filter::kSinglePrecisionBits) {
    if (row.numerator[2] != row.numerator[0] ||
        row.numerator[1] != (row.numerator[0] ^ 0x80000000u) + (1u << 23))
      return false;
  }
  return true;
}
static_assert(every_row_mirrored(), "the unpacked chain applies at every rate");

coefficients coefficients_of(const filter_state *state) {
  coefficients k{};
  k.b0 = state->numerator[0];
  k.b1 = state->numerator[1];
  k.b2 = state->numerator[2];
  k.a1 = state->denominator[1];
  k.a2 = state->denominator[2];
  single::value b1_unpacked;
  const bool normal = single::unpack(k.b0, k.b0_unpacked) &
                      single::unpack(k.b1, b1_unpacked) &
                      single::unpack(k.a1, k.a1_unpacked) &
                      single::unpack(k.a2, k.a2_unpacked);
  k.mirrored = normal && agc::exact::integer::bits_of(k.b2) ==
                             agc::exact::integer::bits_of(k.b0) &&
               b1_unpacked.sign != k.b0_unpacked.sign &&
               b1_unpacked.exponent == k.b0_unpacked.exponent + 1 &&
               b1_unpacked.mantissa == k.b0_unpacked.mantissa;
  return k;
}

// An input's product with b0, kept for the two frames after it, where with
// mirrored coefficients x1 b1 is that product doubled and negated and x2 b2
// is the product itself: doubling a normal number only moves its exponent,
// so both are exact while it stays in range.  `valid` is false unless the
// coefficients are mirrored and the input and product are normal numbers.
struct input_product {
  single::value value;
  bool valid;
};

AGC_EXACT_INLINE input_product product_with_b0(float input,
                                               const coefficients &k) {
  single::value unpacked;
  bool in_range = single::unpack(input, unpacked) & k.mirrored;
  const single::value product =
      single::multiply(unpacked, k.b0_unpacked, in_range);
  return {product, in_range};
}

// Direct form I through the packed routines, right for every value.  The
// output is defined by this order of single-precision operations (the
// vector form of targets with an FPU rounds the same way).
AGC_EXACT_INLINE float packed_recursion(float input, float x1, float x2,
                                        float y1, float y2,
                                        const coefficients &k) {
  using namespace agc::exact;
  float acc = +0.0f;
  acc = add(acc, subtract(multiply(input, k.b0), multiply(y1, k.a1)));
  acc = add(acc, subtract(multiply(x1, k.b1), multiply(y2, k.a2)));
  return add(multiply(x2, k.b2), acc);
}

// The same chain on unpacked values, packing only its result, where every
// operand and intermediate result is a normal number; anything else takes
// the packed routines from the start.  Adding the first difference to +0
// leaves a normal number as it is.  p0, p1, p2: the products with b0 of
// the input, x1 and x2.
AGC_EXACT_INLINE float recursion(float input, float x1, float x2, float y1,
                                 float y2, const input_product &p0,
                                 const input_product &p1,
                                 const input_product &p2,
                                 const coefficients &k) {
  single::value u1, u2;
  if (p0.valid & p1.valid & p2.valid & single::unpack(y1, u1) &
      single::unpack(y2, u2)) {
    bool in_range = p1.value.exponent < 254;  // doubling stays normal
    const single::value x1_b1 = single::negate(
        {p1.value.sign, p1.value.exponent + 1, p1.value.mantissa});
    const single::value first = single::add(
        p0.value, single::negate(single::multiply(u1, k.a1_unpacked, in_range)),
        in_range);
    const single::value second = single::add(
        x1_b1, single::negate(single::multiply(u2, k.a2_unpacked, in_range)),
        in_range);
    const single::value output = single::add(
        p2.value, single::add(first, second, in_range), in_range);
    if (in_range) return single::pack(output);
  }
  return packed_recursion(input, x1, x2, y1, y2, k);
}

// Filters one channel over the whole period, its histories in locals, the
// newest three values: nothing else is needed however long the period is,
// and a period shorter than three frames moves the older frames back by
// its length.
template <sample_type Sample>
void filter_channel(Sample *samples, filter_state *state, uint32_t frames,
                    size_t stride, size_t channel, const coefficients &k) {
  const size_t slot = stride - 1 - channel;  // histories: last channel first
  float *in = state->previous_inputs + slot;
  float *out = state->previous_outputs + slot;
  float x1 = in[0], x2 = in[stride], x3 = in[2 * stride];
  float y1 = out[0], y2 = out[stride], y3 = out[2 * stride];
  input_product p1 = product_with_b0(x1, k), p2 = product_with_b0(x2, k);
  Sample *sample = samples + channel;
  for (uint32_t frame = 0; frame < frames; ++frame, sample += stride) {
    const float input = agc::exact::to_float(*sample);
    const input_product p0 = product_with_b0(input, k);
    const float output = recursion(input, x1, x2, y1, y2, p0, p1, p2, k);
    x3 = x2, x2 = x1, x1 = input;
    p2 = p1, p1 = p0;
    y3 = y2, y2 = y1, y1 = output;
    *sample = agc::filter::to_sample<Sample>(output);
  }
  in[0] = x1, in[stride] = x2, in[2 * stride] = x3;
  out[0] = y1, out[stride] = y2, out[2 * stride] = y3;
}

template <sample_type Sample>
void filter_period(Sample *samples, filter_state *state, uint32_t frames,
                   uint16_t channels) {
  const coefficients k = coefficients_of(state);
  for (size_t channel = 0; channel < channels; ++channel)
    filter_channel(samples, state, frames, channels, channel, k);
}
#else
// Up to four adjacent channels ride side by side in the lanes of one
// vector.  Each lane is rounded exactly like the scalar operation, so the
// recursions of a group cost one pass along the dependency chain per frame
// instead of one per channel.  Where the target has no vector unit the
// compiler splits the lanes into scalar operations with the same results.
constexpr size_t kMaxGroup = 4;
typedef float lanes __attribute__((vector_size(4 * sizeof(float))));
lanes splat(float value) { return lanes{} + value; }
typedef int32_t whole_lanes __attribute__((vector_size(4 * sizeof(int32_t))));

struct coefficients {
  lanes b0, b1, b2, a1, a2;
};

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
// it, and returns the samples written.
template <size_t Group>
whole_lanes store(int32_t *samples, const lanes &output) {
  whole_lanes stored{};
  for (size_t g = 0; g < Group; ++g) {
    samples[g] = agc::filter::to_sample<int32_t>(output[g]);
    stored[g] = samples[g];
  }
  return stored;
}

// For 16-bit samples, clamping to -32768..32767 before truncating gives the
// same integers as truncating first and saturating after (both limits are
// whole numbers), and lets every lane convert at once.
template <size_t Group>
whole_lanes store(int16_t *samples, lanes output) {
  const lanes low = lanes{} - 32768.0f, high = lanes{} + 32767.0f;
  output = output < low ? low : output;
  output = output > high ? high : output;
  const whole_lanes whole = __builtin_convertvector(output, whole_lanes);
  for (size_t g = 0; g < Group; ++g)
    samples[g] = static_cast<int16_t>(whole[g]);
  return whole;
}

// Watches nothing: the plain filter.
struct no_watch {
  template <size_t Group>
  struct group {
    group(no_watch &, size_t) {}
    void frame(const whole_lanes &, uint32_t) {}
    void finish() {}
  };
};

// The gain control's mean square of every filtered channel, by its rule in
// double precision, lane by lane in the same loop as the recursion: its
// chain of one multiply and one add per frame then runs in the recursion's
// shadow instead of in a pass of its own.
struct mean_square_watch {
  double *mean_squares;  // one per channel

  template <size_t Group>
  struct group {
    // Vectors come in powers of two: three channels take four lanes.
    using lanes = typename agc::rms_lanes<Group == 3 ? 4 : Group>::type;
    group(mean_square_watch &watch, size_t first)
        : out(watch.mean_squares + first) {}
    void frame(const whole_lanes &stored, uint32_t index) {
      lanes x;
      if constexpr (Group == 1) {
        x = static_cast<double>(stored[0]);
      } else if constexpr (Group == 2) {
        x = __builtin_convertvector(
            __builtin_shufflevector(stored, stored, 0, 1), lanes);
      } else {
        x = __builtin_convertvector(stored, lanes);
      }
      running = (x * x) / count + agc::kept_weight(index, count) * running;
      count = count + 1.0;
    }
    void finish() {
      if constexpr (Group == 1) {
        out[0] = running;
      } else {
        for (size_t g = 0; g < Group; ++g) out[g] = running[g];
      }
    }
    double *out;
    lanes running{};
    double count = 1.0;
  };
};

// Filters `Group` adjacent channels, starting at `first`, over the whole
// period, showing `watch` each frame's stored samples.  Channels never mix,
// so a group runs on its own with its histories in locals, the newest three
// values per channel: nothing else is needed however long the period is,
// and a period shorter than three frames moves the older frames back by its
// length.
template <size_t Group, sample_type Sample, typename Watch>
void filter_group(Sample *samples, filter_state *state, uint32_t frames,
                  size_t stride, size_t first, const coefficients &k,
                  Watch &watch) {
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
  typename Watch::template group<Group> group_watch(watch, first);
  Sample *frame_samples = samples + first;
  for (uint32_t frame = 0; frame < frames; ++frame, frame_samples += stride) {
    const lanes input = read_inputs<Group>(frame_samples);
    const lanes output = recursion<Group>(input, x1, x2, y1, y2, k);
    x3 = x2, x2 = x1, x1 = input;
    y3 = y2, y2 = y1, y1 = output;
    group_watch.frame(store<Group>(frame_samples, output), frame);
  }
  group_watch.finish();
  for (size_t g = 0; g < Group; ++g) {
    float *in = state->previous_inputs + slot[g];
    float *out = state->previous_outputs + slot[g];
    in[0] = x1[g], in[stride] = x2[g], in[2 * stride] = x3[g];
    out[0] = y1[g], out[stride] = y2[g], out[2 * stride] = y3[g];
  }
}

template <sample_type Sample, typename Watch>
void filter_period(Sample *samples, filter_state *state, uint32_t frames,
                   uint16_t channels, Watch &watch) {
  const coefficients k{splat(state->numerator[0]), splat(state->numerator[1]),
                       splat(state->numerator[2]),
                       splat(state->denominator[1]),
                       splat(state->denominator[2])};
  size_t first = 0;
  for (; first + kMaxGroup <= channels; first += kMaxGroup)
    filter_group<kMaxGroup>(samples, state, frames, channels, first, k,
                         watch);
  switch (channels - first) {
    case 3:
      filter_group<3>(samples, state, frames, channels, first, k,
                         watch);
      break;
    case 2:
      filter_group<2>(samples, state, frames, channels, first, k,
                         watch);
      break;
    case 1:
      filter_group<1>(samples, state, frames, channels, first, k,
                         watch);
      break;
    default:
      break;
  }
}

template <sample_type Sample>
void filter_period(Sample *samples, filter_state *state, uint32_t frames,
                   uint16_t channels) {
  no_watch watch;
  filter_period(samples, state, frames, channels, watch);
}

#endif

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

#if !AGC_INTEGER_ARITHMETIC
extern "C" void filter_add_IIR_filter_measuring(
    void *samples, filter_state *filter_state, uint32_t frames,
    uint16_t channels, uint16_t bits_per_sample, double *mean_squares) {
  mean_square_watch watch{mean_squares};
  if (bits_per_sample == 16) {
    filter_period(static_cast<int16_t *>(samples), filter_state, frames,
                  channels, watch);
  } else {
    filter_period(static_cast<int32_t *>(samples), filter_state, frames,
                  channels, watch);
  }
}
#endif
