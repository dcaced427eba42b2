// The gain control's mean square of every filtered channel, by its rule in
// double precision, lane by lane in the filter's own loop: its chain of one
// multiply and one add per frame then runs in the recursion's shadow
// instead of in a pass of its own.  For the vector kernel, which exists
// with floating-point hardware only.
#ifndef AGC_CHAIN_MEAN_SQUARE_OBSERVER_H
#define AGC_CHAIN_MEAN_SQUARE_OBSERVER_H

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "agc/level_measurement.h"
#include "filter/vector_kernel.h"

namespace agc::chain {

struct mean_square_observer {
  double *mean_squares;  // one per channel

  template <size_t Group>
  struct group {
    // Vectors come in powers of two: three channels take four lanes.
    using lanes = typename agc::rms_lanes<Group == 3 ? 4 : Group>::type;
    group(mean_square_observer &observer, size_t first)
        : out(observer.mean_squares + first) {}
    void frame(const agc::filter::vector::sample_lanes &stored,
               uint32_t index) {
      lanes x;
      to_doubles(stored, x);
      // The count in every lane, so that the division needs no broadcast.
      running = (x * x) / counts +
                agc::kept_weight(index, count_of(counts)) * running;
      counts = counts + 1.0;
    }
    // The samples converted in their lanes, not one by one through a
    // general register, where the instruction set allows.  (Written to a
    // reference: four doubles by value would take a wider vector ABI.)
    static void to_doubles(const agc::filter::vector::sample_lanes &stored,
                           lanes &x) {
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
    void finish() {
      if constexpr (Group == 1) {
        out[0] = running;
      } else {
        for (size_t g = 0; g < Group; ++g) out[g] = running[g];
      }
    }
    double *out;
    lanes running{};
    lanes counts = lanes{} + 1.0;
  };
};

}  // namespace agc::chain

#endif
