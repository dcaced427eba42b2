// SPDX-License-Identifier: BSD-3-Clause
/* The everyday passes of the gain ramp: one pass over a range from its
 * start gain toward its end gain, frame by frame through the signal path's
 * operations (exact_arithmetic.h), cutting where a sample would clip, in
 * blocks of vector lanes (ramp_lanes.h) where no sample cuts.  A pass that
 * only looks for its cuts writes nothing and reports its last cut with the
 * gain and increment in force before it, from which running the pass again
 * repeats that cut and everything after it.
 *
 * ramp_frames is the definition's loop (ramp_definition.h) without the
 * recursion, operation for operation; gain_ramp.h says how the passes make
 * up the recursion. */
#ifndef AGC_RAMP_RAMP_PASS_H
#define AGC_RAMP_RAMP_PASS_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/unpacked_single.h"
#include "ramp/binade_run.h"
#include "ramp/gain_increment.h"
#include "ramp/gain_cut.h"
#include "ramp/pass_cuts.h"
#include "ramp/ramp_lanes.h"

namespace agc::ramp {

/* The frames [frame, end) one at a time, cutting where a sample would
 * clip; a pass that only looks for its cuts writes nothing.  The operations
 * of every sample go through exact::, the plain operations unless the
 * target lacks floating-point hardware.  Each frame that cuts goes into
 * `record`, where given.  Returns whether any sample cut. */
template <bool Write, typename Sample>
[[gnu::always_inline]] inline bool ramp_frames(const Sample *input, Sample *output, uint32_t frame,
                 uint32_t end, uint32_t end_frame, float end_gain,
                 float &gain, float &increment, uint16_t channels,
                 float clip_level, gain_cut &last_cut, pass_cuts *record) {
  bool cut = false;
  gain_stepper steps;
  steps.start(gain, increment, end - frame);
  for (; frame < end; ++frame) {
    const float gain_before = gain, increment_before = increment;
    gain = steps.next(gain, increment);
    const std::size_t frame_start = std::size_t{frame} * channels;
    bool restart = false;
    for (uint16_t channel = 0; channel < channels; ++channel) {
      const Sample sample = input[frame_start + channel];
      float y = exact::scale_sample(sample, gain);
      if (exact::magnitude_exceeds(y, clip_level)) {
        gain = cut_gain(clip_level, sample);
        // Counts the cut frame itself, so without a later cut the range
        // ends one increment short of end_gain.
        increment = increment_toward(end_gain, gain, end_frame - frame);
        last_cut = Write ? gain_cut{true, frame, gain, 0.0f, 0.0f,
                                    last_cut.cuts + 1}
                         : gain_cut{true, frame, gain, gain_before,
                                    increment_before, last_cut.cuts + 1};
        cut = true;
        y = exact::scale_sample(sample, gain);
        restart = true;
      }
      if constexpr (Write)
        output[frame_start + channel] = exact::to_sample<Sample>(y);
    }
    if (restart) {
      steps.start(gain, increment, end - frame - 1);
      if (record != nullptr) record->add(frame, gain, increment);
    }
  }
  return cut;
}

/* The frames [frame, end_frame) from the running gain and increment: in
 * blocks where the lanes serve, one at a time otherwise.  After a block
 * that cut, the next one goes frame by frame at once, since where one cut
 * more usually follow.  The frames that cut go into `record`, where
 * given. */
template <bool Write, uint16_t Channels, typename Sample>
gain_cut ramp_run(const Sample *input, Sample *output, uint32_t frame,
                 uint32_t end_frame, float end_gain, float gain,
                 float increment, uint16_t channels, float clip_level,
                 pass_cuts *record = nullptr) {
  gain_cut last_cut{false, 0, 0.0f, 0.0f, 0.0f, 0};
  // Without floating-point hardware the lanes would be soft-float calls;
  // the integer routines frame by frame cost less.
  if constexpr (Channels != 0 && !AGC_INTEGER_ARITHMETIC) {
    bool lanes = true;
    linear_run run;
    ramp_whole steps;
    // Worth setting up over a few blocks at least.
    constexpr uint32_t kFramesForRun = 4 * kBlockFrames;
    const auto start_run = [&] {
      run = end_frame - frame >= kFramesForRun
                ? linear_run_from(gain, increment)
                : linear_run{false, 0, 0, 0, 0};
      steps = ramp_whole{1, 2, 3, 4} * run.step;
    };
    start_run();
    for (; end_frame - frame >= kBlockFrames; frame += kBlockFrames) {
      if (lanes && run.valid) {
        // The blocks the run stands for, without the run's test between
        // them; the first that cuts or leaves the run goes on below.
        const uint32_t done = ramp_run_blocks<Write, Channels>(
            input, output, frame, run, steps,
            std::min(run_blocks(run), (end_frame - frame) / kBlockFrames),
            clip_level);
        if (done != 0) {
          frame += done * kBlockFrames;
          run.bits = run_bits_after(run, done * kBlockFrames);
          gain = std::bit_cast<float>(run.bits);
          if (end_frame - frame < kBlockFrames) break;
        }
      }
      if (lanes) {
        bool from_run;
        const ramp_real four =
            block_gains(run, steps, gain, increment, from_run);
        if (ramp_block_without_cut<Write, Channels>(input, output, frame,
                                                    four, clip_level)) {
          gain = four[3];
          if (from_run)
            run.bits = std::bit_cast<uint32_t>(gain);
          else if (run.valid)
            start_run();  // past the binade's edge
          continue;
        }
      }
      lanes = !ramp_frames<Write>(input, output, frame, frame + kBlockFrames,
                                  end_frame, end_gain, gain, increment,
                                  Channels, clip_level, last_cut, record);
      // Where one cut more usually follow: the rest adds one frame after
      // another rather than set up runs that a cut soon ends.
      run.valid = false;
    }
  }
  ramp_frames<Write>(input, output, frame, end_frame, end_frame, end_gain,
                     gain, increment, channels, clip_level, last_cut, record);
  return last_cut;
}

/* One pass over [first_frame, end_frame) toward end_gain; reports the last
 * cut, and records the cut frames where given a record. */
template <bool Write, uint16_t Channels, typename Sample>
gain_cut ramp_pass(const Sample *input, Sample *output, uint32_t first_frame,
                  uint32_t end_frame, float end_gain, float start_gain,
                  uint16_t channels, float clip_level,
                  pass_cuts *record = nullptr) {
  const float increment =
      increment_toward(end_gain, start_gain, end_frame - first_frame);
  if (record != nullptr) record->begin(increment);
  return ramp_run<Write, Channels>(input, output, first_frame, end_frame,
                                   end_gain, start_gain, increment, channels,
                                   clip_level, record);
}

}  // namespace agc::ramp

#endif
