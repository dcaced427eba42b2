// SPDX-License-Identifier: BSD-3-Clause
#include <stdlib.h>

#include "common/fatal_assert.h"
#include "common/sample_rates.h"
#include "filter/filter.h"
#include "filter_coefficients.h"
#include "high_pass_design.h"

namespace {

// The table's row where it has one, kept as written; else the design's.
agc::filter::coefficient_row coefficients_for(uint32_t rate) {
  for (const auto &row : agc::filter::kHighPassCoefficients) {
    if (row.rate == rate) return row;
  }
  return agc::filter::designed_high_pass(rate);
}

float *new_zeroed_floats(size_t count) {
  return static_cast<float *>(calloc(count, sizeof(float)));
}

}  // namespace

extern "C" {

filter_state *filter_new_filter_state(uint16_t channels, uint32_t rate) {
  // The local is named like the record so that each fatal assertion reads
  // as the record field it is about.
  auto *filter_state =
      static_cast<struct filter_state *>(calloc(1, sizeof(struct filter_state)));
  FATAL_ASSERT(filter_state != NULL);

  const size_t history_length = 3 * size_t{channels};
  filter_state->previous_inputs = new_zeroed_floats(history_length);
  filter_state->previous_outputs = new_zeroed_floats(history_length);
  filter_state->denominator = new_zeroed_floats(3);
  filter_state->numerator = new_zeroed_floats(3);
  FATAL_ASSERT(filter_state->previous_inputs);
  FATAL_ASSERT(filter_state->previous_outputs);
  FATAL_ASSERT(filter_state->denominator);
  FATAL_ASSERT(filter_state->numerator);

  // An unsupported rate keeps all-zero coefficients: the filter then
  // outputs silence instead of filtering with another rate's corner.
  if (!agc::is_supported_rate(rate)) return filter_state;
  const agc::filter::coefficient_row row = coefficients_for(rate);
  for (size_t k = 0; k < 3; ++k) {
    filter_state->denominator[k] = static_cast<float>(row.denominator[k]);
    filter_state->numerator[k] = static_cast<float>(row.numerator[k]);
  }
  return filter_state;
}

void filter_free_filter_state(filter_state *filter_state) {
  if (filter_state == NULL) return;
  free(filter_state->previous_inputs);
  free(filter_state->previous_outputs);
  free(filter_state->denominator);
  free(filter_state->numerator);
  free(filter_state);
}

}  // extern "C"
