// The gain control's mean square of every filtered channel, by its rule in
// double precision, lane by lane in the filter's own loop: its chain of one
// multiply and one add per frame then runs in the recursion's shadow
// instead of in a pass of its own.  For the vector kernel, which exists
// with floating-point hardware only.
#ifndef AGC_CHAIN_MEAN_SQUARE_OBSERVER_H
#define AGC_CHAIN_MEAN_SQUARE_OBSERVER_H

#include <cstddef>
#include <cstdint>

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

}  // namespace agc::chain

#endif
