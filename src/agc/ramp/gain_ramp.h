// SPDX-License-Identifier: BSD-3-Clause
/* The clipping-safe gain ramp over one range of frames, as the plugin runs
 * it: the same output as the recursive definition (ramp_definition.h),
 * with at most one pass per frame of the range.
 *
 * Only the re-plan of a pass's last cut matters: it rewrites, from the
 * input samples, every frame that the re-plans of earlier cuts in the same
 * pass wrote.  So each pass (ramp_pass.h) runs to its end, then the prefix
 * before its last cut is re-planned by the next pass.  Every pass is
 * shorter than the one before, which bounds the work to one pass per frame
 * of the range instead of one per subset of cut frames, and gives each
 * frame the same gains and the same arithmetic as re-planning at the moment
 * of every cut.
 *
 * The forms that make the passes cheaper each equal the form they replace:
 *   ramp_lanes.h       four frames at once where none cuts;
 *   binade_run.h       the gains within a binade from their bits;
 *   dominated_pass.h   the looking passes at the cut frames of the pass
 *                      before (pass_cuts.h) and nowhere else they cannot
 *                      cut;
 *   cut_search.h       the looking passes by the samples' cut thresholds
 *                      (cut_thresholds.h), along sequences of cuts
 *                      (cut_sequence.h) whose links, without floating-point
 *                      hardware, go by exact bounds (link_bound.h). */
#ifndef AGC_RAMP_GAIN_RAMP_H
#define AGC_RAMP_GAIN_RAMP_H

#include <cstdint>
#include <utility>

#include "agc/agc_unexported.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "ramp/cut_search.h"
#include "ramp/cut_thresholds.h"
#include "ramp/dominated_pass.h"
#include "ramp/gain_cut.h"
#include "ramp/pass_cuts.h"
#include "ramp/ramp_pass.h"

namespace agc::ramp {

/* The passes of one range, for a channel count the template fixes (0 for
 * any count), searching by `thresholds` where given.  The first pass
 * writes as it goes: most ranges take one pass.  Every later pass only
 * looks for its last cut, then writes the frames from that cut to its end,
 * which no later pass rewrites, by running again from the gain and
 * increment it had before the cut frame; the last pass, which does not
 * cut, then writes what is left.  Looking costs less than writing, looking
 * only at the frames where the pass before cut (where it recorded them
 * all) less again, and once a pass shows that many more will follow,
 * looking by the thresholds less still.  Measured by the guest
 * instructions of the full chain's windows without floating-point hardware
 * (armel, window_count_driver): with the second pass writing too, the
 * costliest rising sweep, feedback howl, speech after quiet and speech
 * windows cost 5-14 % more, the fading and 30 Hz tones and the typical
 * window the same; only the full-scale steps and two 16 kHz S32 windows
 * cost 0.4-3 % less. */
inline constexpr uint32_t kWritingPasses = 1;
/* Over a few frames a pass looking at each costs less than one going by
 * the cuts of the pass before. */
inline constexpr uint32_t kFramesForDominance = 32;

template <uint16_t Channels, typename Sample>
uint32_t ramp_passes(const Sample *input, Sample *output,
                     uint32_t first_frame, uint32_t end_frame, float end_gain,
                     float start_gain, uint16_t channels, float clip_level,
                     cut_thresholds<Channels> *thresholds) {
  uint32_t passes = 0;
  // The cuts of the pass before and of this one, for the looking passes to
  // go by (dominated_pass.h).
  pass_cuts records[2];
  pass_cuts *before = &records[0], *record = &records[1];
  before->complete = false;
  while (end_frame != first_frame) {
    ++passes;
    const bool writes = passes <= kWritingPasses;
    const gain_cut cut =
        writes ? ramp_pass<true, Channels>(input, output, first_frame,
                                           end_frame, end_gain, start_gain,
                                           channels, clip_level, record)
        : before->complete && end_frame - first_frame >= kFramesForDominance
            ? dominated_looking_pass<Channels>(input, first_frame, end_frame,
                                               end_gain, start_gain, channels,
                                               clip_level, *before, *record)
            : ramp_pass<false, Channels>(input, output, first_frame,
                                         end_frame, end_gain, start_gain,
                                         channels, clip_level, record);
    if (!cut.happened) {
      if (!writes)
        ramp_pass<true, Channels>(input, output, first_frame, end_frame,
                                  end_gain, start_gain, channels, clip_level);
      break;
    }
    if (!writes)
      ramp_run<true, Channels>(input, output, cut.frame, end_frame, end_gain,
                               cut.gain_before, cut.increment_before,
                               channels, clip_level);
    if constexpr (Channels != 0) {
      if (thresholds != nullptr &&
          worth_searching(cut, first_frame, end_frame))
        return passes + search_passes<Channels>(input, output, *thresholds,
                                                first_frame, cut.frame,
                                                cut.gain, start_gain,
                                                clip_level);
    }
    end_frame = cut.frame;
    end_gain = cut.gain;
    std::swap(before, record);
  }
  return passes;
}

/* The thresholds in a stream's scratch, built for its channel count
 * (agc_ramp_scratch_bytes); none without one. */
template <uint16_t Channels>
cut_thresholds<Channels> *thresholds_in(agc_ramp_scratch *scratch) {
  return reinterpret_cast<cut_thresholds<Channels> *>(scratch);
}

/* Returns the number of passes it took, which only tests look at. */
template <typename Sample>
uint32_t apply_gain_ramp(const Sample *input, Sample *output,
                         uint32_t first_frame, uint32_t end_frame,
                         float end_gain, float start_gain, uint16_t channels,
                         uint32_t clip_level, agc_ramp_scratch *scratch) {
  if (channels == 0 || end_frame == first_frame) return 0;
  const float clip = exact::unsigned_to_float(clip_level);
  switch (channels) {
    case 1:
      return ramp_passes<1>(input, output, first_frame, end_frame, end_gain,
                            start_gain, channels, clip,
                            thresholds_in<1>(scratch));
    case 2:
      return ramp_passes<2>(input, output, first_frame, end_frame, end_gain,
                            start_gain, channels, clip,
                            thresholds_in<2>(scratch));
    default:
      return ramp_passes<0>(input, output, first_frame, end_frame, end_gain,
                            start_gain, channels, clip, nullptr);
  }
}

}  // namespace agc::ramp

#endif
