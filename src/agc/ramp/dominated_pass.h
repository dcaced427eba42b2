// SPDX-License-Identifier: BSD-3-Clause
/* A looking pass of the gain ramp that goes by the cuts of the pass before
 * it: it looks at no frame where that pass did not cut, and equals the
 * frame-by-frame looking pass (ramp_pass<false> in ramp_pass.h) wherever
 * it takes that way.
 *
 * Each pass of a range starts from the same gain; the next one ramps over
 * a shorter range toward the gain the last cut left.  Say pass A has gain
 * a and increment i in force before a frame, and pass B, over no more
 * frames, has b and j, with 0 <= b <= a and j <= i, all finite.  If A does
 * not cut at the frame, neither does B: the rounded product never grows in
 * magnitude as the gain shrinks toward 0 (|fl(x * b)| = fl(|x| * b) <=
 * fl(|x| * a)), so no sample of B's exceeds the clip level where none of
 * A's did.  Their gains then stay in the same order, since the rounded sum
 * never falls as either addend grows (fl(b + j) <= fl(a + i)), and the
 * increments do not change.  So from such a state B cuts nowhere before
 * A's next cut, and its gain there is the serial sum of its own increment,
 * worked out without looking at the frames between (binade_run.h).  At A's
 * cut frames B runs the frames itself; the order need not survive them (a
 * cut may leave B above A, or B's new increment above A's), so it is
 * checked before the next frame where A did not cut, and where it fails, or
 * where B's gains could fall below 0 on the way, the pass goes on frame by
 * frame from there.
 *
 * Ramps may fall or rise: the argument needs only the order of the gains
 * and of the increments, not their signs, and 0 <= b only so that the
 * magnitudes keep the order.  The first pass of a range and the frames
 * after a lost order are looked at frame by frame, so every pass costs the
 * frames it cannot rule out; a pass that cuts where the one before it did
 * costs one frame per cut of that pass. */
#ifndef AGC_RAMP_DOMINATED_PASS_H
#define AGC_RAMP_DOMINATED_PASS_H

#include <bit>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"
#include "ramp/binade_run.h"
#include "ramp/gain_cut.h"
#include "ramp/gain_increment.h"
#include "ramp/pass_cuts.h"
#include "ramp/ramp_pass.h"

namespace agc::ramp {

inline bool is_finite(float value) {
  return (std::bit_cast<uint32_t>(value) & 0x7F800000u) != 0x7F800000u;
}

/* Whether a pass with gain b and increment j stays at or below a pass with
 * gain a and increment i, as above. */
inline bool stays_below(float b, float j, float a, float i) {
  return is_finite(b) && is_finite(j) && exact::less_or_equal(0.0f, b) &&
         exact::less_or_equal(b, a) && exact::less_or_equal(j, i);
}

/* The looking pass over [first_frame, end_frame) from start_gain toward
 * end_gain, given the complete record of the pass before it over a range
 * from the same first frame and start gain; records its own cuts. */
template <uint16_t Channels, typename Sample>
gain_cut dominated_looking_pass(const Sample *input, uint32_t first_frame,
                                uint32_t end_frame, float end_gain,
                                float start_gain, uint16_t channels,
                                float clip_level, const pass_cuts &before,
                                pass_cuts &record) {
  float gain = start_gain;
  float increment =
      increment_toward(end_gain, start_gain, end_frame - first_frame);
  record.begin(increment);
  gain_cut last_cut{false, 0, 0.0f, 0.0f, 0.0f, 0};
  uint32_t frame = first_frame;  // the first frame not yet accounted for
  bool below = stays_below(gain, increment, start_gain, before.start_increment);
  for (uint32_t m = 0; below && frame < end_frame; ++m) {
    // The frames up to the next cut of the pass before, or to the end.
    const uint32_t cut_frame =
        m < before.count && before.frame[m] < end_frame ? before.frame[m]
                                                         : end_frame;
    const float reached =
        gain_after_frames(gain, increment, cut_frame - frame);
    // Falling gains pass every value down to the last one.
    if (!is_finite(reached) || !exact::less_or_equal(0.0f, reached)) break;
    gain = reached;
    frame = cut_frame;
    if (frame == end_frame) return last_cut;
    // The order matters only where the pass before did not cut: its frames
    // that cut one after another run as one.
    while (m + 1 < before.count && before.frame[m + 1] == before.frame[m] + 1 &&
           before.frame[m + 1] < end_frame)
      ++m;
    const uint32_t run_end = before.frame[m] + 1;
    ramp_frames<false>(input, static_cast<Sample *>(nullptr), frame, run_end,
                       end_frame, end_gain, gain, increment, channels,
                       clip_level, last_cut, &record);
    frame = run_end;
    below = stays_below(gain, increment, before.gain[m], before.increment[m]);
  }
  if (frame == end_frame) return last_cut;
  const gain_cut rest = ramp_run<false, Channels>(
      input, static_cast<Sample *>(nullptr), frame, end_frame, end_gain, gain,
      increment, channels, clip_level, &record);
  if (!rest.happened) return last_cut;
  return {true, rest.frame, rest.gain, rest.gain_before,
          rest.increment_before, last_cut.cuts + rest.cuts};
}

}  // namespace agc::ramp

#endif
