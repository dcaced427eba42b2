// SPDX-License-Identifier: BSD-3-Clause
// filter_add_IIR_filter: the integer kernel on targets without
// floating-point hardware, the vector kernel elsewhere.  Both give the
// scalar recursion's bits.  Silence into a filter at rest needs neither.
#include <cstdint>

#include "filter/filter.h"
#include "filter/silence_at_rest.h"

#if AGC_INTEGER_ARITHMETIC
#include "integer_kernel.h"
#else
#include "filter/vector_kernel.h"
#include "filter_coefficients.h"
#endif

namespace {

#if !AGC_INTEGER_ARITHMETIC
// The vector recursion leaves out the add of +0 that starts the
// accumulator, since a whole number times b0 is never -0 when b0 is
// positive.
constexpr bool every_b0_positive() {
  for (const auto &row : agc::filter::kHighPassCoefficients)
    if (!(static_cast<float>(row.numerator[0]) > 0.0f)) return false;
  return true;
}
static_assert(every_b0_positive(), "a b0 is not positive");
#endif

template <typename Sample>
void filter_period(Sample *samples, filter_state *state, uint32_t frames,
                   uint16_t channels) {
#if AGC_INTEGER_ARITHMETIC
  agc::filter::integer::filter_period(samples, state, frames, channels);
#else
  agc::filter::vector::no_observer observer;
  agc::filter::vector::filter_period(samples, samples, state, frames,
                                     channels, observer);
#endif
}

}  // namespace

extern "C" void filter_add_IIR_filter(void *samples, filter_state *filter_state,
                                      uint32_t frames, uint16_t channels,
                                      uint16_t bits_per_sample) {
  if (agc::filter::pass_silence_at_rest(samples, filter_state, frames,
                                        channels, bits_per_sample))
    return;
  if (bits_per_sample == 16) {
    filter_period(static_cast<int16_t *>(samples), filter_state, frames,
                  channels);
  } else {
    filter_period(static_cast<int32_t *>(samples), filter_state, frames,
                  channels);
  }
}
