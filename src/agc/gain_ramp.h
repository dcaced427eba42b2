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

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "agc/sample_store.h"

namespace agc {

struct GainCut {
  bool happened;
  uint32_t frame; /* the last frame at which the gain was cut */
  float gain;     /* the gain it was cut to */
};

/* Writes every frame of [first_frame, end_frame) and reports the last cut. */
template <typename Sample>
GainCut ramp_pass(const Sample *input, Sample *output, uint32_t first_frame,
                  uint32_t end_frame, float end_gain, float start_gain,
                  uint16_t channels, float clip_level) {
  GainCut last_cut{false, 0, 0.0f};
  float increment =
      (end_gain - start_gain) / static_cast<float>(end_frame - first_frame);
  float gain = start_gain;
  for (uint32_t frame = first_frame; frame < end_frame; ++frame) {
    gain = gain + increment;
    const std::size_t frame_start = std::size_t{frame} * channels;
    for (uint16_t channel = 0; channel < channels; ++channel) {
      const float x = static_cast<float>(input[frame_start + channel]);
      float y = x * gain;
      if (std::fabs(y) > clip_level) {
        gain = std::fabs(clip_level / x);
        // Counts the cut frame itself, so without a later cut the range
        // ends one increment short of end_gain.
        increment = (end_gain - gain) / static_cast<float>(end_frame - frame);
        last_cut = GainCut{true, frame, gain};
        y = x * gain;
      }
      output[frame_start + channel] = store_sample<Sample>(y);
    }
  }
  return last_cut;
}

/* Returns the number of passes it took, which only tests look at. */
template <typename Sample>
uint32_t apply_gain_ramp(const Sample *input, Sample *output,
                         uint32_t first_frame, uint32_t end_frame,
                         float end_gain, float start_gain, uint16_t channels,
                         uint32_t clip_level) {
  if (channels == 0) return 0;
  const float clip = static_cast<float>(clip_level);
  uint32_t passes = 0;
  while (end_frame != first_frame) {
    ++passes;
    const GainCut cut = ramp_pass(input, output, first_frame, end_frame,
                                  end_gain, start_gain, channels, clip);
    if (!cut.happened) break;
    end_frame = cut.frame;
    end_gain = cut.gain;
  }
  return passes;
}

}  // namespace agc

#endif
