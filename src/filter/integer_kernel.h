// The filter's form for targets without floating-point hardware: each
// channel runs alone, its values in plain registers, and every operation
// goes through an integer routine that returns the IEEE operation's bits
// instead of a soft-float call.
#ifndef AGC_FILTER_INTEGER_KERNEL_H
#define AGC_FILTER_INTEGER_KERNEL_H

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/unpacked_single.h"
#include "filter/filter.h"
#include "filter_coefficients.h"
#include "scalar_recursion.h"

namespace agc::filter::integer {

namespace single = agc::exact::single;

template <typename Sample>
concept sample_type = std::same_as<Sample, int16_t> || std::same_as<Sample, int32_t>;

struct coefficients {
  scalar_coefficients packed;
  single::value b0_unpacked, a1_unpacked, a2_unpacked;
  // Whether the unpacked chain below applies: every coefficient a normal
  // number, and b1 = -2 b0 and b2 = b0 exactly, as in every row of the
  // high-pass table.
  bool mirrored;
};

constexpr bool every_row_mirrored() {
  for (const auto &row : kSinglePrecisionBits) {
    if (row.numerator[2] != row.numerator[0] ||
        row.numerator[1] != (row.numerator[0] ^ 0x80000000u) + (1u << 23))
      return false;
  }
  return true;
}
static_assert(every_row_mirrored(), "the unpacked chain applies at every rate");

inline coefficients coefficients_of(const filter_state *state) {
  coefficients k{};
  k.packed = {state->numerator[0], state->numerator[1], state->numerator[2],
              state->denominator[1], state->denominator[2]};
  single::value b1_unpacked;
  const bool normal = single::unpack(k.packed.b0, k.b0_unpacked) &
                      single::unpack(k.packed.b1, b1_unpacked) &
                      single::unpack(k.packed.a1, k.a1_unpacked) &
                      single::unpack(k.packed.a2, k.a2_unpacked);
  k.mirrored = normal && agc::exact::integer::bits_of(k.packed.b2) ==
                             agc::exact::integer::bits_of(k.packed.b0) &&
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

// The scalar recursion on unpacked values, packing only its result, where
// every operand and intermediate result is a normal number; anything else
// takes the packed routines from the start.  Adding the first difference
// to +0 leaves a normal number as it is.  p0, p1, p2: the products with b0
// of the input, x1 and x2.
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
  return scalar_recursion(input, x1, x2, y1, y2, k.packed);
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
    *sample = agc::exact::to_sample<Sample>(output);
  }
  in[0] = x1, in[stride] = x2, in[2 * stride] = x3;
  out[0] = y1, out[stride] = y2, out[2 * stride] = y3;
}

// Filters frames * channels interleaved samples in place, as
// filter_add_IIR_filter does.
template <sample_type Sample>
void filter_period(Sample *samples, filter_state *state, uint32_t frames,
                   uint16_t channels) {
  const coefficients k = coefficients_of(state);
  for (size_t channel = 0; channel < channels; ++channel)
    filter_channel(samples, state, frames, channels, channel, k);
}

}  // namespace agc::filter::integer

#endif
