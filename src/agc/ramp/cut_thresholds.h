// SPDX-License-Identifier: BSD-3-Clause
/* The cut thresholds of a range's samples, which let a pass that only
 * looks for its last cut (cut_search.h) skip the products of frames that
 * cannot cut.
 *
 * The rounded product fl(|x| * g) never falls as |g| grows, so a sample x
 * cuts at gain g exactly when |g| reaches the smallest float m with
 * fl(|x| * m) > L: with that threshold per sample, found once per range, a
 * frame whose gain stays below the least threshold of its channels cannot
 * cut, and the cut gain |L / x| of a sample is divided once for all
 * passes.  Each threshold equals the product it stands for: a gain cuts
 * the sample, exact::magnitude_exceeds(exact::multiply(|x|, g), L), exactly
 * when its magnitude's bits reach the threshold (0: every gain is checked
 * by its product). */
#ifndef AGC_RAMP_CUT_THRESHOLDS_H
#define AGC_RAMP_CUT_THRESHOLDS_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/float_division.h"
#include "ramp/link_bound.h"

namespace agc::ramp {

/* One 10 ms window at 48 kHz; a longer range keeps the frame-by-frame
 * looking pass. */
inline constexpr uint32_t kCutSearchFrames = 480;
/* Frames passed over at once where their gains stay below the block's
 * least threshold.  Measured by the guest instructions of the full chain's
 * windows over the eight onset signals (window_count_driver), 48 kHz stereo
 * S16 and S32 and 16 kHz mono: without floating-point hardware (armel)
 * blocks of 4 to 64 frames cost the same within 0.1 % in the costliest
 * window; on x86-64, 32 and 64 cost 7 % more there, and 8 saves 7 % of the
 * instructions but no time in agc_bench's rising sine (53.4-54.0 us
 * against 52.5-54.7 us a run).  16 stays. */
inline constexpr uint32_t kSkipBlockFrames = 16;
inline constexpr uint32_t kNeverCuts = 0x7F800000u;  // infinity's bits

inline uint32_t magnitude_bits(float value) {
  return std::bit_cast<uint32_t>(value) & 0x7FFFFFFFu;
}

/* The bits of the smallest gain at which the sample of magnitude
 * `magnitude` (not 0) cuts, found next to its cut gain.  Should the search
 * not settle within a few places, 0: every gain is then checked by its
 * product. */
inline uint32_t cut_threshold_bits(float magnitude, float cut_gain,
                                   float clip_level) {
  const auto cuts = [&](uint32_t bits) {
    return exact::magnitude_exceeds(
        exact::multiply(magnitude, std::bit_cast<float>(bits)), clip_level);
  };
  constexpr int kPlaces = 4;
  uint32_t bits = std::bit_cast<uint32_t>(cut_gain);
  if (cuts(bits)) {
    for (int place = 0; place < kPlaces; ++place) {
      if (bits == 0 || !cuts(bits - 1)) return bits;
      --bits;
    }
    return 0;
  }
  for (int place = 0; place < kPlaces; ++place) {
    ++bits;
    if (cuts(bits)) return bits;
  }
  return 0;
}

/* The cut gains and thresholds of a range's samples, the least threshold
 * of each frame and of each block of frames, and how each frame continues a
 * sequence of cuts (cut_sequence.h), for a channel count the template
 * fixes.  About 14 KB for stereo, 18 KB without floating-point hardware:
 * the stream's agc_ramp_scratch (agc/agc_unexported.h), built with its
 * records, never on the stack of the audio thread. */
template <uint16_t Channels, uint32_t Frames = kCutSearchFrames>
struct cut_thresholds {
  uint32_t first_frame;
  float cut_gain[Frames * Channels];
  uint32_t sample[Frames * Channels];
  uint32_t frame[Frames];
  uint32_t block[(Frames + kSkipBlockFrames - 1) / kSkipBlockFrames];
  // A frame reached by a positive finite gain whose bits are at least
  // sequence_entry cuts, and leaves sequence_gain in force.
  float sequence_gain[Frames];
  int32_t sequence_entry[Frames];
  // Without floating-point hardware each frame's link bound, worked out
  // when a sequence first reaches the frame.
  link_bound bound[AGC_INTEGER_ARITHMETIC ? Frames : 1];

  template <typename Sample>
  void fill(const Sample *input, uint32_t from, uint32_t end,
            float clip_level) {
    first_frame = from;
    const uint32_t frames = end - from;
    const Sample *samples = input + std::size_t{from} * Channels;
    const std::size_t count = std::size_t{frames} * Channels;
    std::size_t at = 0;
    if constexpr (!AGC_INTEGER_ARITHMETIC)
      at = fill_lanes(samples, count, clip_level);
    for (; at < count; ++at) {
      const float x = exact::to_float(samples[at]);
      cut_gain[at] = 0.0f;
      sample[at] = kNeverCuts;
      if (samples[at] != 0) {
        cut_gain[at] = std::fabs(exact::divide(clip_level, x));
        sample[at] = cut_threshold_bits(std::fabs(x), cut_gain[at], clip_level);
      }
    }
    for (uint32_t f = 0; f < frames; ++f) {
      uint32_t least = sample[std::size_t{f} * Channels];
      if constexpr (Channels == 2) least = std::min(least, sample[2 * f + 1]);
      frame[f] = least;
      set_sequence(f);
      if constexpr (AGC_INTEGER_ARITHMETIC) bound[f].state = link_bound::kUnknown;
      if (f % kSkipBlockFrames == 0) block[f / kSkipBlockFrames] = least;
      block[f / kSkipBlockFrames] =
          std::min(block[f / kSkipBlockFrames], least);
    }
  }

  /* The samples four at a time in vector lanes, each rounding as the
   * scalar operations do; returns how many it did.  The threshold lies
   * within a place below and three above the cut gain (the cut gain is
   * within half a place of L / |x|, the threshold just above it), so it is
   * the first of those five gains that cuts, since cutting never stops as
   * the gain grows; where none or all of them cut, 0. */
  template <typename Sample>
  std::size_t fill_lanes(const Sample *samples, std::size_t count,
                         float clip_level) {
    typedef float lanes_real __attribute__((vector_size(16)));
    typedef int32_t lanes_whole __attribute__((vector_size(16)));
    typedef Sample lanes_sample
        __attribute__((vector_size(4 * sizeof(Sample))));
    std::size_t at = 0;
    for (; count - at >= 4; at += 4) {
      lanes_sample read;
      std::memcpy(&read, samples + at, sizeof read);
      const lanes_real x = __builtin_convertvector(read, lanes_real);
      const lanes_whole zero = x == 0.0f;
      const lanes_real quotient = clip_level / x;
      lanes_whole gain_bits;
      std::memcpy(&gain_bits, &quotient, sizeof gain_bits);
      gain_bits &= 0x7FFFFFFF;
      gain_bits &= ~zero;
      lanes_real magnitude;
      lanes_whole magnitude_bits;
      std::memcpy(&magnitude_bits, &x, sizeof magnitude_bits);
      magnitude_bits &= 0x7FFFFFFF;
      std::memcpy(&magnitude, &magnitude_bits, sizeof magnitude);
      lanes_whole cutting = lanes_whole{} ;
      for (int32_t place = -1; place <= 3; ++place) {
        const lanes_whole candidate = gain_bits + place;
        lanes_real gain;
        std::memcpy(&gain, &candidate, sizeof gain);
        cutting -= magnitude * gain > clip_level;  // true is -1
      }
      const lanes_whole found = (cutting >= 1) & (cutting <= 4);
      lanes_whole threshold = (gain_bits + 4 - cutting) & found;
      threshold = (threshold & ~zero) | (zero & static_cast<int32_t>(kNeverCuts));
      std::memcpy(cut_gain + at, &gain_bits, sizeof gain_bits);
      std::memcpy(sample + at, &threshold, sizeof threshold);
    }
    return at;
  }

  /* With exact thresholds: a gain reaching the first channel's cuts it,
   * and the cut gain then cuts the second channel or not, whatever the
   * gain was; a gain reaching only the second channel's ends with its cut
   * gain, the same when the first way ends there too. */
  void set_sequence(uint32_t f) {
    const std::size_t at = std::size_t{f} * Channels;
    sequence_entry[f] = static_cast<int32_t>(kNeverCuts);
    sequence_gain[f] = cut_gain[at];
    uint32_t entry = sample[at];
    if constexpr (Channels == 2) {
      const uint32_t second = sample[at + 1];
      if (second == 0) return;
      const bool first_cuts_second =
          std::bit_cast<uint32_t>(cut_gain[at]) >= second;
      if (entry == kNeverCuts || first_cuts_second) {
        sequence_gain[f] = cut_gain[at + 1];
        entry = std::min(entry, second);
      }
    }
    if (entry != 0) sequence_entry[f] = static_cast<int32_t>(entry);
  }
};

}  // namespace agc::ramp

#endif
