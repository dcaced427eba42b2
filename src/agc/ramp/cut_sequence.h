// SPDX-License-Identifier: BSD-3-Clause
/* A sequence of cuts: in a range that cuts at frame after frame, the gain a
 * cut leaves, and so the next frame's gain, depend only on the cut frame,
 * not on the gain that reached it.  So, from a frame the sequence has
 * reached, each further link is known from the frames' own values
 * (cut_thresholds.h): on targets with floating-point hardware four at a
 * time in vector lanes, each rounding as the scalar operations do; without,
 * each by its bound (link_bound.h) instead of a division.  Equals the
 * looking pass frame by frame (ramp_frames in ramp_pass.h) over the frames
 * of the sequence, each of which cuts. */
#ifndef AGC_RAMP_CUT_SEQUENCE_H
#define AGC_RAMP_CUT_SEQUENCE_H

#include <bit>
#include <cstdint>
#include <cstring>

#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/unpacked_single.h"
#include "ramp/cut_thresholds.h"
#include "ramp/gain_increment.h"
#include "ramp/link_bound.h"

namespace agc::ramp {

namespace single = exact::single;

/* Whether a gain arriving at a frame continues a sequence of cuts there. */
inline bool continues_sequence(float gain, int32_t entry) {
  const auto bits = std::bit_cast<int32_t>(gain);
  return bits >= entry && bits < static_cast<int32_t>(kNeverCuts);
}

/* The last frame of the sequence that has reached `frame`, where the next
 * gain does not continue it. */
template <uint16_t Channels, uint32_t Frames>
uint32_t sequence_end(cut_thresholds<Channels, Frames> &at, uint32_t frame,
                      uint32_t end_frame, float end_gain) {
  uint32_t index = frame - at.first_frame;
  const uint32_t end_index = end_frame - at.first_frame;
  if constexpr (!AGC_INTEGER_ARITHMETIC) {
    typedef float lanes_real __attribute__((vector_size(16)));
    typedef int32_t lanes_whole __attribute__((vector_size(16)));
    const auto left = static_cast<float>(end_index - index);
    lanes_real remaining{left, left - 1.0f, left - 2.0f, left - 3.0f};
    const lanes_real four{4.0f, 4.0f, 4.0f, 4.0f};
    for (; end_index - index > 4; index += 4, remaining -= four) {
      lanes_real gains;
      lanes_whole entries;
      std::memcpy(&gains, at.sequence_gain + index, sizeof gains);
      std::memcpy(&entries, at.sequence_entry + index + 1, sizeof entries);
      const lanes_real next = gains + (end_gain - gains) / remaining;
      lanes_whole bits;
      std::memcpy(&bits, &next, sizeof bits);
      const lanes_whole links =
          (bits >= entries) & (bits < static_cast<int32_t>(kNeverCuts));
      lanes_whole all = links & __builtin_shufflevector(links, links, 2, 3, 0, 1);
      all &= __builtin_shufflevector(all, all, 1, 0, 3, 2);
      if (all[0] != 0) continue;
      for (int lane = 0; lane < 3; ++lane) {
        if (links[lane] == 0) return at.first_frame + index + lane;
      }
      return at.first_frame + index + 3;
    }
  }
  // Without floating-point hardware each link's v = end_gain - gain is
  // worked out unpacked from normal gains and compared with the bound as it
  // is.  The unpacked sum is the IEEE one wherever it comes out normal; one
  // that would not, whose exponent comes out below 1, goes the long way.
  single::value end;
  const bool end_unpacks = single::unpack(end_gain, end);
  for (; index + 1 < end_index; ++index) {
    const float gain = at.sequence_gain[index];
    const int32_t entry = at.sequence_entry[index + 1];
    const uint32_t frames = end_index - index;
    if constexpr (AGC_INTEGER_ARITHMETIC) {
      if (entry == static_cast<int32_t>(kNeverCuts)) break;
      link_bound &bound = at.bound[index];
      if (bound.state == link_bound::kUnknown)
        bound = link_bound_for(gain, entry);
      single::value q;
      if (bound.state == link_bound::kBounded && end_unpacks &&
          single::unpack(gain, q)) {
        const single::value v = single::add(end, single::negate(q));
        // A moderate normal v keeps every sum of the derivation finite.
        if (v.exponent >= 1 && v.exponent <= 200 && v.mantissa != 0) {
          if (!reaches_bound(bound, v.sign != 0,
                             static_cast<uint32_t>(v.exponent),
                             v.mantissa >> 8, frames))
            break;
          continue;
        }
      }
    }
    const float v = exact::subtract(end_gain, gain);
    if (!continues_sequence(exact::add(gain, increment_over(v, frames)),
                         entry))
      break;
  }
  return at.first_frame + index;
}

}  // namespace agc::ramp

#endif
