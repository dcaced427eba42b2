// SPDX-License-Identifier: BSD-3-Clause
// The gain control's window levels of the filtered samples, in the filter's
// own loop: the mean square of every channel, by its rule in double
// precision lane by lane, and the peak.  The mean square's chain of one
// multiply and one add per frame and the peak's largest and smallest
// outputs then run in the recursion's shadow instead of in passes of their
// own.  For the vector kernel, which exists with floating-point hardware
// only.
#ifndef AGC_CHAIN_LEVEL_OBSERVER_H
#define AGC_CHAIN_LEVEL_OBSERVER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "agc/level_measurement.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "filter/vector_kernel.h"

namespace agc::chain {

struct level_observer {
  double *mean_squares;  // one per channel
  uint32_t peak = 0;     // the largest magnitude of any sample stored

  template <size_t Group, typename Sample>
  struct group {
    using outputs = agc::filter::vector::lanes;
    using stored_samples = agc::filter::vector::sample_lanes;
    // Vectors come in powers of two: three channels take four lanes.
    using lanes = typename agc::rms_lanes<Group == 3 ? 4 : Group>::type;

    group(level_observer &observer, size_t first)
        : observer(observer), out(observer.mean_squares + first) {}

    void frame(const outputs &output, const stored_samples &stored,
               uint32_t index) {
#if defined(__SSE2__)
      highest = (outputs)_mm_max_ps((__m128)output, (__m128)highest);
      lowest = (outputs)_mm_min_ps((__m128)output, (__m128)lowest);
#else
      highest = output > highest ? output : highest;
      lowest = output < lowest ? output : lowest;
#endif
      lanes x;
      to_doubles(stored, x);
      // The count in every lane, so that the division needs no broadcast.
      running = (x * x) / counts +
                agc::kept_weight(index, count_of(counts)) * running;
      counts = counts + 1.0;
    }

    // A sample is stored from its output by a conversion that never goes
    // down where the output goes up, so the largest and smallest samples
    // are those of the largest and smallest outputs; both start at 0 as
    // peak_of()'s do.
    void finish() {
      if constexpr (Group == 1) {
        out[0] = running;
      } else {
        for (size_t g = 0; g < Group; ++g) out[g] = running[g];
      }
      for (size_t g = 0; g < Group; ++g) {
        observer.peak = std::max(
            {observer.peak,
             agc::magnitude(agc::exact::to_sample<Sample>(highest[g])),
             agc::magnitude(agc::exact::to_sample<Sample>(lowest[g]))});
      }
    }

    // The samples converted in their lanes, not one by one through a
    // general register, where the instruction set allows.  (Written to a
    // reference: four doubles by value would take a wider vector ABI.)
    static void to_doubles(const stored_samples &stored, lanes &x) {
#if defined(__SSE2__)
      const __m128i whole = (__m128i)stored;
      if constexpr (Group == 1) {
        x = _mm_cvtsd_f64(_mm_cvtepi32_pd(whole));
      } else if constexpr (Group == 2) {
        x = (lanes)_mm_cvtepi32_pd(whole);
      } else {
        const __m128d low = _mm_cvtepi32_pd(whole);
        const __m128d high = _mm_cvtepi32_pd(_mm_unpackhi_epi64(whole, whole));
        x = lanes{low[0], low[1], high[0], high[1]};
      }
#else
      if constexpr (Group == 1) {
        x = static_cast<double>(stored[0]);
      } else if constexpr (Group == 2) {
        x = __builtin_convertvector(
            __builtin_shufflevector(stored, stored, 0, 1), lanes);
      } else {
        x = __builtin_convertvector(stored, lanes);
      }
#endif
    }

    static double count_of(const lanes &counts) {
      if constexpr (Group == 1) {
        return counts;
      } else {
        return counts[0];
      }
    }

    level_observer &observer;
    double *out;
    lanes running{};
    lanes counts = lanes{} + 1.0;
    outputs highest{}, lowest{};
  };
};

}  // namespace agc::chain

#endif
