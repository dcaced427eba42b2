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
      if constexpr (Group == 1) {
#if defined(__SSE2__)
        // Converted in its lane, not through a general register.
        x = _mm_cvtsd_f64(_mm_cvtepi32_pd((__m128i)stored));
#else
        x = static_cast<double>(stored[0]);
#endif
      } else if constexpr (Group == 2) {
        x = __builtin_convertvector(
            __builtin_shufflevector(stored, stored, 0, 1), lanes);
      } else {
        x = __builtin_convertvector(stored, lanes);
      }
      // The count in every lane, so that the division needs no broadcast.
      running = (x * x) / counts +
                agc::kept_weight(index, count_of(counts)) * running;
      counts = counts + 1.0;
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
