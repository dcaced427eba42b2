// SPDX-License-Identifier: BSD-3-Clause
/* The clipping-safe gain ramp over one range of frames.
 *
 * Each frame's gain moves linearly from the start gain toward the end gain.
 * When a sample would exceed the clip level the gain is cut to the value
 * that puts it exactly at the clip level, the rest of the range ramps from
 * the cut gain toward the end gain, and the frames before the cut are
 * re-planned to arrive at the cut gain, a re-plan that may cut again.
 *
 * Only the re-plan of a pass's last cut matters: it rewrites, from the input
 * samples, every frame that the re-plans of earlier cuts in the same pass
 * wrote.  So each pass runs to its end, then the prefix before its last cut
 * is re-planned by the next pass.  Every pass is shorter than the one before,
 * which bounds the work to one pass per frame of the range instead of one per
 * subset of cut frames, and gives each frame the same gains and the same
 * arithmetic as re-planning at the moment of every cut. */
#ifndef AGC_GAIN_RAMP_H
#define AGC_GAIN_RAMP_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "binade_run.h"
#include "cut_search.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "gain_cut.h"

namespace agc {

/* Four frames of one or two channels at a time in vector lanes.  A block
 * where no scaled sample exceeds the clip level has no cut, so its gains
 * are the plain sequence of increments, and where every scaled sample also
 * lies strictly inside the sample range (which NaN does not) storing it
 * needs no saturation.  Each lane rounds exactly like the scalar
 * operations, so such a block gets the same bits at once. */
inline constexpr uint32_t kBlockFrames = 4;
typedef float ramp_real __attribute__((vector_size(16)));
typedef int32_t ramp_whole __attribute__((vector_size(16)));

/* Writes the four frames from `frame` on (unless only looking for cuts)
 * and returns true if none of their samples needs a cut or saturation;
 * otherwise writes nothing.  `four` holds the four frames' gains. */
template <bool Write, uint16_t Channels, typename Sample>
bool ramp_block_without_cut(const Sample *input, Sample *output,
                            uint32_t frame, ramp_real four,
                            float clip_level) {
  typedef Sample samples __attribute__((vector_size(4 * sizeof(Sample))));
  constexpr float kRange = sizeof(Sample) == 2 ? 32768.0f : 2147483648.0f;
  const std::size_t first = std::size_t{frame} * Channels;
  // Four samples per vector: the four frames, or two frames of a pair.
  ramp_real gains[Channels];
  if constexpr (Channels == 1) {
    gains[0] = four;
  } else {
    gains[0] = __builtin_shufflevector(four, four, 0, 0, 1, 1);
    gains[1] = __builtin_shufflevector(four, four, 2, 2, 3, 3);
  }
  ramp_real y[Channels];
  ramp_whole inside = ramp_whole{} - 1;
  for (uint16_t v = 0; v < Channels; ++v) {
    samples read;
    std::memcpy(&read, input + first + 4 * v, sizeof read);
    // Through whole numbers: a direct conversion of 16-bit lanes would go
    // one lane at a time.
    y[v] = __builtin_convertvector(__builtin_convertvector(read, ramp_whole),
                                   ramp_real) *
           gains[v];
    const ramp_real size = y[v] < 0.0f ? -y[v] : y[v];
    inside &= (size <= clip_level) & (size < kRange);
  }
  inside &= __builtin_shufflevector(inside, inside, 2, 3, 0, 1);
  inside &= __builtin_shufflevector(inside, inside, 1, 0, 3, 2);
  if (inside[0] == 0) return false;
  if constexpr (Write && Channels == 2 && sizeof(Sample) == 2) {
    // Both vectors narrowed at once, which the lanes do in a few shuffles.
    typedef int32_t whole_pair __attribute__((vector_size(32)));
    typedef Sample samples_pair __attribute__((vector_size(16)));
    const whole_pair both = __builtin_shufflevector(
        __builtin_convertvector(y[0], ramp_whole),
        __builtin_convertvector(y[1], ramp_whole), 0, 1, 2, 3, 4, 5, 6, 7);
    const samples_pair written = __builtin_convertvector(both, samples_pair);
    std::memcpy(output + first, &written, sizeof written);
  } else if constexpr (Write) {
    for (uint16_t v = 0; v < Channels; ++v) {
      const samples written = __builtin_convertvector(
          __builtin_convertvector(y[v], ramp_whole), samples);
      std::memcpy(output + first + 4 * v, &written, sizeof written);
    }
  }
  return true;
}

/* The gains of the four frames after `gain`: from the run's bits where the
 * run holds for all four, which spares the chain of additions (`steps`
 * holds the run's step times 1 to 4), otherwise added one after another. */
inline ramp_real block_gains(const linear_run &run, ramp_whole steps,
                             float gain, float increment, bool &from_run) {
  from_run = run.valid && run_holds(run, run_bits_after(run, kBlockFrames));
  if (from_run) {
    const ramp_whole bits = static_cast<int32_t>(run.bits) + steps;
    ramp_real four;
    std::memcpy(&four, &bits, sizeof four);
    return four;
  }
  const float g1 = gain + increment;
  const float g2 = g1 + increment;
  const float g3 = g2 + increment;
  return ramp_real{g1, g2, g3, g3 + increment};
}

/* The frames [frame, end) one at a time, cutting where a sample would
 * clip; a pass that only looks for its cuts writes nothing.  The operations
 * of every sample go through exact::, the plain operations unless the
 * target lacks floating-point hardware.  Returns whether any sample cut. */
template <bool Write, typename Sample>
bool ramp_frames(const Sample *input, Sample *output, uint32_t frame,
                 uint32_t end, uint32_t end_frame, float end_gain,
                 float &gain, float &increment, uint16_t channels,
                 float clip_level, gain_cut &last_cut) {
  bool cut = false;
  gain_stepper steps;
  steps.start(gain, increment, end - frame);
  for (; frame < end; ++frame) {
    const float gain_before = gain, increment_before = increment;
    gain = steps.next(gain, increment);
    const std::size_t frame_start = std::size_t{frame} * channels;
    bool restart = false;
    for (uint16_t channel = 0; channel < channels; ++channel) {
      const float x = exact::to_float(input[frame_start + channel]);
      float y = exact::multiply(x, gain);
      if (exact::magnitude_exceeds(y, clip_level)) {
        gain = std::fabs(clip_level / x);
        // Counts the cut frame itself, so without a later cut the range
        // ends one increment short of end_gain.
        increment = (end_gain - gain) / static_cast<float>(end_frame - frame);
        last_cut = Write ? gain_cut{true, frame, gain, 0.0f, 0.0f,
                                    last_cut.cuts + 1}
                         : gain_cut{true, frame, gain, gain_before,
                                    increment_before, last_cut.cuts + 1};
        cut = true;
        y = x * gain;
        restart = true;
      }
      if constexpr (Write)
        output[frame_start + channel] = exact::to_sample<Sample>(y);
    }
    if (restart) steps.start(gain, increment, end - frame - 1);
  }
  return cut;
}

/* The frames [frame, end_frame) from the running gain and increment: in
 * blocks where the lanes serve, one at a time otherwise.  After a block
 * that cut, the next one goes frame by frame at once, since where one cut
 * more usually follow. */
template <bool Write, uint16_t Channels, typename Sample>
gain_cut ramp_run(const Sample *input, Sample *output, uint32_t frame,
                 uint32_t end_frame, float end_gain, float gain,
                 float increment, uint16_t channels, float clip_level) {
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
                                  Channels, clip_level, last_cut);
      // Where one cut more usually follow: the rest adds one frame after
      // another rather than set up runs that a cut soon ends.
      run.valid = false;
    }
  }
  ramp_frames<Write>(input, output, frame, end_frame, end_frame, end_gain,
                     gain, increment, channels, clip_level, last_cut);
  return last_cut;
}

/* One pass over [first_frame, end_frame) toward end_gain; reports the last
 * cut. */
template <bool Write, uint16_t Channels, typename Sample>
gain_cut ramp_pass(const Sample *input, Sample *output, uint32_t first_frame,
                  uint32_t end_frame, float end_gain, float start_gain,
                  uint16_t channels, float clip_level) {
  const float increment =
      (end_gain - start_gain) / static_cast<float>(end_frame - first_frame);
  return ramp_run<Write, Channels>(input, output, first_frame, end_frame,
                                   end_gain, start_gain, increment, channels,
                                   clip_level);
}

/* The passes left of a range that cuts at frame after frame, for one or
 * two channels over at most a window: each looks by the samples' cut
 * thresholds (cut_search.h), set up here once, then writes from its last
 * cut on; the last, which does not cut, writes what is left.  Apart, so
 * that the thresholds take stack only where they serve. */
template <uint16_t Channels, typename Sample>
[[gnu::noinline]] uint32_t search_passes(const Sample *input, Sample *output,
                                         uint32_t first_frame,
                                         uint32_t end_frame, float end_gain,
                                         float start_gain, float clip_level) {
  cut_thresholds<Channels> thresholds;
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
 * sample for the thresholds. */
inline bool worth_searching(const gain_cut &cut, uint32_t first_frame,
                            uint32_t end_frame) {
  constexpr uint32_t kMany = 32, kVeryMany = 64;
  const uint32_t left = cut.frame - first_frame;
  const uint32_t dropped = end_frame - cut.frame;
  return left <= kCutSearchFrames && cut.cuts >= kMany &&
         (cut.cuts >= kVeryMany || 8 * dropped <= left);
}

/* The passes of one range, for a channel count the template fixes (0 for
 * any count).  The first two passes write as they go: most ranges take one
 * pass, and most that cut take two.  Every later pass, in a range that
 * cuts at frame after frame, only looks for its last cut, then writes the
 * frames from that cut to its end, which no later pass rewrites, by running
 * again from the gain and increment it had before the cut frame; the last
 * pass, which does not cut, then writes what is left.  Looking costs less
 * than writing, and once a pass shows that many more will follow, looking
 * by the thresholds less still. */
inline constexpr uint32_t kWritingPasses = 2;

template <uint16_t Channels, typename Sample>
uint32_t ramp_passes(const Sample *input, Sample *output,
                     uint32_t first_frame, uint32_t end_frame, float end_gain,
                     float start_gain, uint16_t channels, float clip_level) {
  uint32_t passes = 0;
  while (end_frame != first_frame) {
    ++passes;
    const bool writes = passes <= kWritingPasses;
    const gain_cut cut =
        writes ? ramp_pass<true, Channels>(input, output, first_frame,
                                           end_frame, end_gain, start_gain,
                                           channels, clip_level)
               : ramp_pass<false, Channels>(input, output, first_frame,
                                            end_frame, end_gain, start_gain,
                                            channels, clip_level);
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
      if (worth_searching(cut, first_frame, end_frame))
        return passes + search_passes<Channels>(input, output, first_frame,
                                                cut.frame, cut.gain,
                                                start_gain, clip_level);
    }
    end_frame = cut.frame;
    end_gain = cut.gain;
  }
  return passes;
}

/* Returns the number of passes it took, which only tests look at. */
template <typename Sample>
uint32_t apply_gain_ramp(const Sample *input, Sample *output,
                         uint32_t first_frame, uint32_t end_frame,
                         float end_gain, float start_gain, uint16_t channels,
                         uint32_t clip_level) {
  if (channels == 0 || end_frame == first_frame) return 0;
  const float clip = static_cast<float>(clip_level);
  switch (channels) {
    case 1:
      return ramp_passes<1>(input, output, first_frame, end_frame, end_gain,
                            start_gain, channels, clip);
    case 2:
      return ramp_passes<2>(input, output, first_frame, end_frame, end_gain,
                            start_gain, channels, clip);
    default:
      return ramp_passes<0>(input, output, first_frame, end_frame, end_gain,
                            start_gain, channels, clip);
  }
}

}  // namespace agc

#endif
