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
#include <cstring>

#include "agc/level_measurement.h"
#include "chain/processing_chain.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/vector_target.h"
#include "filter/vector_kernel.h"
#if AGC_VECTOR_SSE2
#include "x86/level_observer_sse2.h"
#endif

namespace agc::chain {

#if !AGC_VECTOR_SSE2
// The larger and the smaller of each lane's two values.  The SSE2 forms of
// these and of to_doubles are in x86/level_observer_sse2.h.
inline filter::vector::lanes larger(const filter::vector::lanes &a,
                                    const filter::vector::lanes &b) {
  return a > b ? a : b;
}

inline filter::vector::lanes smaller(const filter::vector::lanes &a,
                                     const filter::vector::lanes &b) {
  return a < b ? a : b;
}

// The stored samples of a group of `Group` channels as doubles in their
// lanes.  (Written to a reference: four doubles by value would take a wider
// vector ABI.)
template <size_t Group, typename Doubles>
void to_doubles(const filter::vector::sample_lanes &stored, Doubles &x) {
  if constexpr (Group == 1) {
    x = static_cast<double>(stored[0]);
  } else if constexpr (Group == 2) {
    x = __builtin_convertvector(
        __builtin_shufflevector(stored, stored, 0, 1), Doubles);
  } else {
    x = __builtin_convertvector(stored, Doubles);
  }
}
#endif

struct level_observer {
  double *mean_squares;  // one per channel
  // Where the source samples are copied as they are read, if anywhere.
  const source_copy *copy = nullptr;
  uint32_t peak = 0;     // the largest magnitude of any sample stored

  template <size_t Group, typename Sample>
  struct group {
    using outputs = agc::filter::vector::lanes;
    using stored_samples = agc::filter::vector::sample_lanes;
    // Vectors come in powers of two: three channels take four lanes.
    using lanes = typename agc::rms_lanes<Group == 3 ? 4 : Group>::type;

    group(level_observer &observer, size_t first)
        : observer(observer), out(observer.mean_squares + first) {
      if (observer.copy == nullptr) return;
      const size_t offset = first * sizeof(Sample);
      copied = static_cast<char *>(observer.copy->first) + offset;
      copy_rest = static_cast<char *>(observer.copy->rest) + offset;
      copy_wraps_at = observer.copy->first_frames;
      copy_step = observer.copy->frame_bytes;
    }

    // The copy rides in the recursion's shadow too, and reads samples the
    // kernel has just loaded.  Its places are the group's own, which the
    // copy's stores cannot change.
    void source(const Sample *samples, uint32_t index) {
      if (copied == nullptr) return;
      if (index == copy_wraps_at) copied = copy_rest;
      std::memcpy(copied, samples, Group * sizeof(Sample));
      copied += copy_step;
    }

    void frame(const outputs &output, const stored_samples &stored,
               uint32_t index) {
      // The running value first, where SSE2 keeps the result: the order
      // only matters for NaN, which the filter never gives, and for the
      // sign of a zero, which gives the same sample.
      highest = larger(highest, output);
      lowest = smaller(lowest, output);
      lanes x;
      to_doubles<Group>(stored, x);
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

    static double count_of(const lanes &counts) {
      if constexpr (Group == 1) {
        return counts;
      } else {
        return counts[0];
      }
    }

    level_observer &observer;
    double *out;
    // Where this frame's samples are copied, where the copy goes on from
    // the frame it wraps at, and the bytes of a frame.
    char *copied = nullptr;
    char *copy_rest = nullptr;
    uint32_t copy_wraps_at = 0;
    size_t copy_step = 0;
    lanes running{};
    lanes counts = lanes{} + 1.0;
    outputs highest{}, lowest{};
  };
};

}  // namespace agc::chain

#endif
