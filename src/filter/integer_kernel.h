// SPDX-License-Identifier: BSD-3-Clause
// The filter's form for targets without floating-point hardware: each
// channel runs alone, its values unpacked in plain registers from one
// frame to the next, and every operation goes through an integer routine
// that returns the IEEE operation's bits instead of a soft-float call.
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
  // number between 1/2 and 2 (b1 up to 4), and b1 = -2 b0 and b2 = b0
  // exactly, as in every row of the high-pass table.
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

// In [1/2, 2): exponent 126 or 127.
constexpr bool near_one(const single::value &v) {
  return v.exponent == 126 || v.exponent == 127;
}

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
               b1_unpacked.mantissa == k.b0_unpacked.mantissa &&
               near_one(k.b0_unpacked) && near_one(k.a1_unpacked) &&
               near_one(k.a2_unpacked);
  return k;
}

// An operand of the unpacked chain, and whether the chain may use it: a
// zero, or a normal number whose exponent lies in the window below.
struct operand {
  single::value value;
  bool usable;
};

// Operands with exponents in [kLowestExponent, kHighestExponent] (2^-52 to
// 2^113), samples of either type and their products with the coefficients
// (near_one) keep every product and sum of the recursion
// normal: each product moves the exponent by at most one, each of the
// three levels of sums raises it by at most one and lowers it, unless the
// sum is 0, by at most 23 (a sum is a multiple of its smaller operand's
// last place).  So the chain checks no result but the output.
inline constexpr int32_t kLowestExponent = 75;
inline constexpr int32_t kHighestExponent = 240;

AGC_EXACT_INLINE bool in_window(const single::value &v) {
  return static_cast<uint32_t>(v.exponent - kLowestExponent) <=
         static_cast<uint32_t>(kHighestExponent - kLowestExponent);
}

AGC_EXACT_INLINE operand output_operand(float y) {
  operand u;
  u.usable = single::unpack(y, u.value) && in_window(u.value);
  return u;
}

// An input's product with b0, kept for the two frames after it, where with
// mirrored coefficients x1 b1 is that product doubled and negated and x2 b2
// is the product itself: doubling a normal number only moves its exponent,
// so both are exact.  An input of either zero gives a product of +0, whose
// sign no sum that uses it can show.
AGC_EXACT_INLINE operand input_product(float input, const coefficients &k) {
  operand x;
  if (agc::exact::integer::is_zero(agc::exact::integer::bits_of(input)))
    return {single::kZero, true};
  x.usable = single::unpack(input, x.value) && in_window(x.value);
  x.value = single::multiply(x.value, k.b0_unpacked);
  return x;
}

// The scalar recursion on unpacked values.  Adding the first difference
// to +0 leaves it as it is.  p0, p1, p2: the products with b0 of the
// input, x1 and x2.
AGC_EXACT_INLINE single::value recursion(const single::value &p0,
                                         const single::value &p1,
                                         const single::value &p2,
                                         const single::value &y1,
                                         const single::value &y2,
                                         const coefficients &k) {
  const single::value first =
      single::add(p0, single::negate(single::multiply(y1, k.a1_unpacked)));
  const single::value second =
      single::add(single::negate(single::doubled(p1)),
                  single::negate(single::multiply(y2, k.a2_unpacked)));
  return single::add(p2, single::add(first, second));
}

// Filters one channel over the whole period, its histories in locals, the
// newest three values: nothing else is needed however long the period is,
// and a period shorter than three frames moves the older frames back by
// its length.  A frame whose operands or output the window excludes (an
// output of 0, a decaying output far below the samples, a history that is
// no sample) takes the packed routines, which handle every value.
template <sample_type Sample>
void filter_channel(Sample *samples, filter_state *state, uint32_t frames,
                    size_t stride, size_t channel, const coefficients &k) {
  namespace exact = agc::exact;
  const size_t slot = stride - 1 - channel;  // histories: last channel first
  float *in = state->previous_inputs + slot;
  float *out = state->previous_outputs + slot;
  float x1 = in[0], x2 = in[stride], x3 = in[2 * stride];
  float y1 = out[0], y2 = out[stride], y3 = out[2 * stride];
  const operand first_p1 = input_product(x1, k), first_p2 = input_product(x2, k);
  const operand first_u1 = output_operand(y1), first_u2 = output_operand(y2);
  single::value p1 = first_p1.value, p2 = first_p2.value;
  single::value u1 = first_u1.value, u2 = first_u2.value;
  // The operands the chain cannot use, one bit each, moved along with
  // them from frame to frame: a test of one word per frame.  A sample's
  // product is always usable with usable coefficients.
  constexpr uint32_t kP1 = 1, kP2 = 2, kY1 = 4, kY2 = 8, kCoefficients = 16;
  uint32_t unusable = (first_p1.usable ? 0 : kP1) | (first_p2.usable ? 0 : kP2) |
                      (first_u1.usable ? 0 : kY1) | (first_u2.usable ? 0 : kY2) |
                      (k.mirrored ? 0 : kCoefficients);
  Sample *sample = samples + channel;
  for (uint32_t frame = 0; frame < frames; ++frame, sample += stride) {
    single::value p0 = single::kZero;
    float input = 0.0f;
    if (*sample != 0) {
      // Samples of 32 bits round as the conversion to float rounds them.
      const single::value x = single::from_integer<sizeof(Sample) == 4>(*sample);
      input = single::pack(x);
      p0 = single::multiply(x, k.b0_unpacked);
    }
    operand u0;
    float output;
    u0.usable = false;
    if (unusable == 0) {
      u0.value = recursion(p0, p1, p2, u1, u2, k);
      u0.usable = u0.value.mantissa != 0 && in_window(u0.value);
    }
    if (u0.usable) {
      output = single::pack(u0.value);
      *sample = single::truncate<Sample>(u0.value);
    } else {
      output = scalar_recursion(input, x1, x2, y1, y2, k.packed);
      u0 = output_operand(output);
      *sample = exact::to_sample<Sample>(output);
    }
    x3 = x2, x2 = x1, x1 = input;
    p2 = p1, p1 = p0;
    y3 = y2, y2 = y1, y1 = output;
    u2 = u1, u1 = u0.value;
    unusable = (unusable & kCoefficients) | ((unusable & (kP1 | kY1)) << 1) |
               (u0.usable ? 0 : kY1);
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
