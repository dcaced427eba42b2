// SPDX-License-Identifier: BSD-3-Clause
#include "measuring_filter.h"

#if !AGC_INTEGER_ARITHMETIC
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "filter/silence_at_rest.h"
#include "filter/vector_kernel.h"
#include "level_observer.h"

// Filters a period of samples and measures it in a single pass, returning the peak and leaving one
// mean square per channel. Silent input that meets a filter at rest takes a shortcut past the
// kernel; otherwise an observer handed to the kernel gathers the results.
uint32_t agc::chain::filter_measuring(const void *source, void *filtered,
                                      filter_state *filter_state,
                                      uint32_t frames, uint16_t channels,
                                      uint16_t bits_per_sample,
                                      double *mean_squares,
                                      const source_copy *copy) {
  // The running mean square of zeros is +0 from the first frame on.
  if (agc::filter::pass_silence_at_rest(source, filter_state, frames,
                                        channels, bits_per_sample)) {
    // The shortcut never builds the observer, which otherwise gets `copy`, so the source is saved
    // here.
    if (copy != nullptr) copy_source(*copy, source, frames);
    // In place, the buffer already holds the zeros. Widening `frames` first keeps the product in
    // size_t: 480 stereo 16-bit frames clear 480 * 2 * 2 = 1920 bytes.
    if (filtered != source)
      memset(filtered, 0,
             size_t{frames} * channels * (bits_per_sample == 16 ? 2u : 4u));
    std::fill_n(mean_squares, channels, 0.0);
    return 0;
  }
  level_observer observer{mean_squares, copy};
  if (bits_per_sample == 16) {
    agc::filter::vector::filter_period(static_cast<const int16_t *>(source),
                                       static_cast<int16_t *>(filtered),
                                       filter_state, frames, channels,
                                       observer);
  } else {
    // Any width other than 16 is read as 32-bit samples, matching the 4 bytes the silent path
    // clears.
    agc::filter::vector::filter_period(static_cast<const int32_t *>(source),
                                       static_cast<int32_t *>(filtered),
                                       filter_state, frames, channels,
                                       observer);
  }
  return observer.peak;
}
#endif
