// SPDX-License-Identifier: BSD-3-Clause
/* The passes of a range that cuts at frame after frame, looking for their
 * last cut by the samples' cut thresholds (cut_thresholds.h) instead of
 * multiplying every sample of every frame.  search_last_cut equals the
 * frame-by-frame looking pass (ramp_pass<false> in ramp_pass.h): same cut
 * frame, cut gain, and gain and increment before it.
 *
 * Between cuts the gains run in closed form on their bits (binade_run.h),
 * so a block of frames whose largest gain stays below the block's least
 * threshold is passed over at once; right after a cut, a sequence of cuts
 * (cut_sequence.h) is followed without looking at the samples.  Every frame
 * where a threshold may be reached, or where the run leaves its binade,
 * goes through the same operations as the frame-by-frame pass, so the cuts
 * found are that pass's cuts. */
#ifndef AGC_RAMP_CUT_SEARCH_H
#define AGC_RAMP_CUT_SEARCH_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"
#include "ramp/binade_run.h"
#include "ramp/gain_increment.h"
#include "ramp/cut_sequence.h"
#include "ramp/cut_thresholds.h"
#include "ramp/gain_cut.h"
#include "ramp/ramp_pass.h"

namespace agc::ramp {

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
      increment = increment_toward(end_gain, gain, end_frame - frame);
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
      increment_toward(end_gain, start_gain, end_frame - first_frame);
  uint32_t frame = first_frame;
  while (frame < end_frame) {
    // Right after a cut the next frame usually cuts too: try it before
    // setting up a run.
    const bool after_cut = last_cut.happened && last_cut.frame + 1 == frame;
    if (after_cut &&
        continues_sequence(exact::add(gain, increment),
                        at.sequence_entry[frame - at.first_frame])) {
      const uint32_t last = sequence_end(at, frame, end_frame, end_gain);
      const auto cut_at = [&](uint32_t f) {
        return at.sequence_gain[f - at.first_frame];
      };
      const auto increment_at = [&](uint32_t f) {
        return increment_toward(end_gain, cut_at(f), end_frame - f);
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

/* The passes left of a range that cuts at frame after frame, for one or
 * two channels over at most kCutSearchFrames: each looks by the samples'
 * cut thresholds, set up here once, then writes from its last cut on; the
 * last, which does not cut, writes what is left.  Kept out of line: few
 * ranges come here, and inlined it would only crowd the everyday passes. */
template <uint16_t Channels, typename Sample>
[[gnu::noinline]] uint32_t search_passes(const Sample *input, Sample *output,
                                         cut_thresholds<Channels> &thresholds,
                                         uint32_t first_frame,
                                         uint32_t end_frame, float end_gain,
                                         float start_gain, float clip_level) {
  thresholds.fill(input, first_frame, end_frame, clip_level);
  uint32_t passes = 0;
  while (end_frame != first_frame) {
    ++passes;
    const gain_cut cut = search_last_cut(input, thresholds, first_frame,
                                         end_frame, end_gain, start_gain,
                                         clip_level);
    if (!cut.happened) {
      ramp_pass<true, Channels>(input, output, first_frame, end_frame,
                                end_gain, start_gain, Channels, clip_level);
      break;
    }
    ramp_run<true, Channels>(input, output, cut.frame, end_frame, end_gain,
                             cut.gain_before, cut.increment_before, Channels,
                             clip_level);
    end_frame = cut.frame;
    end_gain = cut.gain;
  }
  return passes;
}

/* A pass that cut many times, and either very many or close to its end,
 * announces many more passes like it, enough to repay a division per
 * sample for the thresholds.  Measured by the guest instructions of the
 * full chain's windows over the eight onset signals (window_count_driver)
 * without floating-point hardware (armel, qemu-arm -cpu arm926), where a
 * division is a library call: searching takes the costliest 48 kHz stereo
 * S16 window from 9897 instructions a frame to 3407.  32 cuts is the most
 * that still searches the costliest 16 kHz mono window (64 leaves it at
 * 4108 instead of 2665); 8 or 16 change the totals by less than 0.05 %.  64
 * is the most "very many" that keeps the 48 kHz stereo windows searched
 * early (128 costs 4.5 % more in the costliest S16 and S32 windows); 32
 * changes nothing.  On x86-64 every choice is within 0.5 % of the totals. */
inline constexpr uint32_t kManyCuts = 32, kVeryManyCuts = 64;

inline bool worth_searching(const gain_cut &cut, uint32_t first_frame,
                            uint32_t end_frame) {
  const uint32_t left = cut.frame - first_frame;
  const uint32_t dropped = end_frame - cut.frame;
  return left <= kCutSearchFrames && cut.cuts >= kManyCuts &&
         (cut.cuts >= kVeryManyCuts || 8 * dropped <= left);
}

}  // namespace agc::ramp

#endif
