// SPDX-License-Identifier: BSD-3-Clause
/* A pass of the gain ramp that only looks for its last cut, without
 * multiplying every sample of every frame.
 *
 * The rounded product fl(|x| * g) never falls as |g| grows, so a sample x
 * cuts at gain g exactly when |g| reaches the smallest float m with
 * fl(|x| * m) > L: with that threshold per sample, found once per range, a
 * frame whose gain stays below the least threshold of its channels cannot
 * cut, and the cut gain |L / x| of a sample is divided once for all
 * passes.  Between cuts the gains run in closed form on their bits
 * (binade_run.h), so a block of frames whose largest gain stays below the
 * block's least threshold is passed over at once.
 *
 * Every frame where a threshold may be reached, or where the run leaves its
 * binade, goes through the same operations as the frame-by-frame pass, so
 * the cuts found are that pass's cuts. */
#ifndef AGC_CUT_SEARCH_H
#define AGC_CUT_SEARCH_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "binade_run.h"
#include "chain_link.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "gain_cut.h"

namespace agc {

/* One 10 ms window at 48 kHz; a longer range keeps the frame-by-frame
 * looking pass. */
inline constexpr uint32_t kCutSearchFrames = 480;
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
 * chain of cuts (below), for a channel count the template fixes.  On the
 * stack of the ramp: about 14 KB for stereo, 18 KB without floating-point
 * hardware. */
template <uint16_t Channels, uint32_t Frames = kCutSearchFrames>
struct cut_thresholds {
  uint32_t first_frame;
  float cut_gain[Frames * Channels];
  uint32_t sample[Frames * Channels];
  uint32_t frame[Frames];
  uint32_t block[(Frames + kSkipBlockFrames - 1) / kSkipBlockFrames];
  // A frame reached by a positive finite gain whose bits are at least
  // chain_entry cuts, and leaves chain_gain in force.
  float chain_gain[Frames];
  int32_t chain_entry[Frames];
  // Without floating-point hardware each frame's link bound, worked out
  // when a chain first reaches the frame.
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
      if (x != 0.0f) {
        cut_gain[at] = std::fabs(clip_level / x);
        sample[at] = cut_threshold_bits(std::fabs(x), cut_gain[at], clip_level);
      }
    }
    for (uint32_t f = 0; f < frames; ++f) {
      uint32_t least = sample[std::size_t{f} * Channels];
      if constexpr (Channels == 2) least = std::min(least, sample[2 * f + 1]);
      frame[f] = least;
      set_chain(f);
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
  void set_chain(uint32_t f) {
    const std::size_t at = std::size_t{f} * Channels;
    chain_entry[f] = static_cast<int32_t>(kNeverCuts);
    chain_gain[f] = cut_gain[at];
    uint32_t entry = sample[at];
    if constexpr (Channels == 2) {
      const uint32_t second = sample[at + 1];
      if (second == 0) return;
      const bool first_cuts_second =
          std::bit_cast<uint32_t>(cut_gain[at]) >= second;
      if (entry == kNeverCuts || first_cuts_second) {
        chain_gain[f] = cut_gain[at + 1];
        entry = std::min(entry, second);
      }
    }
    if (entry != 0) chain_entry[f] = static_cast<int32_t>(entry);
  }
};

/* Whether a gain arriving at a frame continues a chain of cuts there. */
inline bool continues_chain(float gain, int32_t entry) {
  const auto bits = std::bit_cast<int32_t>(gain);
  return bits >= entry && bits < static_cast<int32_t>(kNeverCuts);
}

/* A chain of cuts: in a range that cuts at frame after frame, the gain a
 * cut leaves, and so the next frame's gain, depend only on the cut frame,
 * not on the gain that reached it.  So, from a frame the chain has reached,
 * each further link is known from the frames' own values: on targets with
 * floating-point hardware four at a time in vector lanes, each rounding as
 * the scalar operations do; without, each by its bound (chain_link.h)
 * instead of a division.  Returns the chain's last frame, where the next
 * gain does not continue it. */
template <uint16_t Channels, uint32_t Frames>
uint32_t chain_end(cut_thresholds<Channels, Frames> &at, uint32_t frame,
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
      std::memcpy(&gains, at.chain_gain + index, sizeof gains);
      std::memcpy(&entries, at.chain_entry + index + 1, sizeof entries);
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
  for (; index + 1 < end_index; ++index) {
    const float gain = at.chain_gain[index];
    const int32_t entry = at.chain_entry[index + 1];
    const uint32_t frames = end_index - index;
    const float v = end_gain - gain;
    if constexpr (AGC_INTEGER_ARITHMETIC) {
      if (entry == static_cast<int32_t>(kNeverCuts)) break;
      link_bound &bound = at.bound[index];
      if (bound.state == link_bound::kUnknown)
        bound = link_bound_for(gain, entry);
      // A moderate normal v keeps every sum of the derivation finite.
      const uint32_t v_exponent = exponent_bits(v);
      if (bound.state == link_bound::kBounded && v_exponent >= 1 &&
          v_exponent <= 200) {
        if (!reaches_bound(bound, v, frames)) break;
        continue;
      }
    }
    if (!continues_chain(exact::add(gain, v / static_cast<float>(frames)),
                         entry))
      break;
  }
  return at.first_frame + index;
}

/* One frame as the frame-by-frame pass runs it, the cut gains read from the
 * thresholds: a channel whose threshold the gain has not reached cannot
 * cut, so only the others multiply.  Returns whether the frame cut. */
template <uint16_t Channels, uint32_t Frames, typename Sample>
bool look_at_frame(const Sample *input, const cut_thresholds<Channels, Frames> &at,
                   uint32_t frame, uint32_t end_frame, float end_gain,
                   float &gain, float &increment, float clip_level) {
  gain = exact::add(gain, increment);
  const std::size_t index = std::size_t{frame - at.first_frame} * Channels;
  bool cut = false;
  for (uint16_t c = 0; c < Channels; ++c) {
    if (magnitude_bits(gain) < at.sample[index + c]) continue;
    const float x = exact::to_float(input[std::size_t{frame} * Channels + c]);
    if (exact::magnitude_exceeds(exact::multiply(x, gain), clip_level)) {
      gain = at.cut_gain[index + c];
      increment = (end_gain - gain) / static_cast<float>(end_frame - frame);
      cut = true;
    }
  }
  return cut;
}

/* The first frame in [frame, end_frame) whose gain reaches the frame's
 * least threshold or leaves the run, or end_frame; `bits` becomes the bits
 * of the gain before that frame.  The run starts before `frame`. */
template <uint16_t Channels, uint32_t Frames>
uint32_t first_reached(const linear_run &run,
                       const cut_thresholds<Channels, Frames> &at,
                       uint32_t frame, uint32_t end_frame, uint32_t &bits) {
  const auto step = static_cast<uint32_t>(run.step);
  constexpr auto kBlockSteps = static_cast<int32_t>(kSkipBlockFrames);
  bits = run.bits;
  while (frame < end_frame) {
    const uint32_t index = frame - at.first_frame;
    if (index % kSkipBlockFrames == 0 &&
        end_frame - frame >= kSkipBlockFrames) {
      const uint32_t block_end =
          bits + static_cast<uint32_t>(kBlockSteps * run.step);
      if (run_holds(run, block_end) &&
          std::max(bits + step, block_end) <
              at.block[index / kSkipBlockFrames]) {
        bits = block_end;
        frame += kSkipBlockFrames;
        continue;
      }
    }
    const uint32_t next = bits + step;
    if (!run_holds(run, next) || next >= at.frame[index]) break;
    bits = next;
    ++frame;
  }
  return frame;
}

/* The pass over [first_frame, end_frame) from start_gain toward end_gain,
 * within the thresholds' range; reports its last cut with the gain and
 * increment in force before it, like the frame-by-frame looking pass. */
template <uint16_t Channels, uint32_t Frames, typename Sample>
gain_cut search_last_cut(const Sample *input,
                         cut_thresholds<Channels, Frames> &at,
                         uint32_t first_frame, uint32_t end_frame,
                         float end_gain, float start_gain, float clip_level) {
  gain_cut last_cut{false, 0, 0.0f, 0.0f, 0.0f, 0};
  float gain = start_gain;
  float increment =
      (end_gain - start_gain) / static_cast<float>(end_frame - first_frame);
  uint32_t frame = first_frame;
  while (frame < end_frame) {
    // Right after a cut the next frame usually cuts too: try it before
    // setting up a run.
    const bool after_cut = last_cut.happened && last_cut.frame + 1 == frame;
    if (after_cut &&
        continues_chain(exact::add(gain, increment),
                        at.chain_entry[frame - at.first_frame])) {
      const uint32_t last = chain_end(at, frame, end_frame, end_gain);
      const auto cut_at = [&](uint32_t f) {
        return at.chain_gain[f - at.first_frame];
      };
      const auto increment_at = [&](uint32_t f) {
        return (end_gain - cut_at(f)) / static_cast<float>(end_frame - f);
      };
      if (last != frame) {
        gain = cut_at(last - 1);
        increment = increment_at(last - 1);
      }
      last_cut = {true, last, cut_at(last), gain, increment, 0};
      gain = cut_at(last);
      increment = increment_at(last);
      frame = last + 1;
      continue;
    }
    if (!after_cut) {
      const linear_run run = linear_run_from(gain, increment);
      if (run.valid) {
        uint32_t bits;
        frame = first_reached(run, at, frame, end_frame, bits);
        gain = std::bit_cast<float>(bits);
        if (frame == end_frame) break;
      }
    }
    const float gain_before = gain, increment_before = increment;
    if (look_at_frame(input, at, frame, end_frame, end_gain, gain, increment,
                      clip_level))
      last_cut = {true, frame, gain, gain_before, increment_before, 0};
    ++frame;
  }
  return last_cut;
}

}  // namespace agc

#endif
