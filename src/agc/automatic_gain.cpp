// SPDX-License-Identifier: BSD-3-Clause
/* Gain control of one period, window by window: measure the window, keep
 * its levels in the history, decide the gain and ramp the window to it. */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "agc/agc.h"
#include "agc/agc_unexported.h"
#include "gain_movement.h"
#include "level_history.h"
#include "sudden_rise.h"
#include "ramp/gain_ramp.h"
#include "agc/level_measurement.h"
#include "agc/saturating_conversions.h"
#include "common/fatal_assert.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/float_division.h"

namespace {

// The window's levels measured, decides the gain and ramps the window.
template <typename Sample>
agc_window_report control_window(const Sample *input, Sample *output,
                                 uint32_t first_frame, uint32_t end_frame,
                                 const agc::window_levels &levels,
                                 const agc_user_input &params, float max_gain,
                                 agc_state &state,
                                 const pcm_settings &settings,
                                 agc_ramp_scratch *ramp_scratch) {
  // Read before agc_update_gain and the two limits below overwrite state.gain: the ramp has to
  // begin at the gain the previous window ended with, or the output would jump at the window
  // border.
  const float start_gain = state.gain;

  // Has to run before record_window_levels, so that the previous averages cover earlier windows
  // alone and the rise test does not compare this window with itself.
  const agc::history_averages averages =
      agc::average_history(state, levels.peak);
  const uint32_t previous_average_peak = averages.previous_peak;
  const uint32_t previous_average_rms = averages.previous_rms;
  // With a threshold of 500 and a target of 8000, a peak of 300 is below the threshold, 500 is
  // below the target, and 8000 is settled with 0 windows of movement.
  const agc::gain_movement movement =
      agc::choose_gain_movement(levels.peak, params);
  const uint32_t peak_limit = agc::sudden_rise_peak_limit(
      settings.max_amplitude, previous_average_peak);

  // Windows below the threshold are recorded too. The recording comes before filled_windows may be
  // set to 1 further down, so that reset has the last word on the count.
  agc::record_window_levels(state, levels.peak, levels.rms);

  // Value-initialised, so sudden_rise stays 0 unless the rise branch sets it.
  agc_window_report report{};
  report.peak = levels.peak;
  report.rms = levels.rms;
  report.gain_mode = movement.gain_mode;
  report.windows = movement.windows;
  // Tested first, so a window below the threshold never counts as a sudden rise. Reporting the
  // target as the level makes the two levels agc_update_gain compares equal.
  if (movement.gain_mode == AGC_GAIN_MODE_BELOW_THRESHOLD) {
    // Silence steers the gain back to unity.
    report.level = params.target_level;
  } else if (levels.peak > peak_limit &&
             agc::rms_rises_sharply(levels.rms, previous_average_rms)) {
    // Forget the quieter past so that the gain reacts to this window alone.
    state.filled_windows = 1;
    report.sudden_rise = 1;
    report.level = levels.peak;
  } else {
    report.level = averages.recorded_peak;
  }
  // Moves state.gain in place; the result is read back from the state on the next statement.
  agc_update_gain(params.target_level, &state, params.dynamic_range,
                  report.level, movement.gain_mode, movement.windows);

  // From here on each change to gain is stored in state.gain as well, because the next window's
  // ramp starts from the stored value.
  float gain = state.gain;
  const float peak = agc::exact::unsigned_to_float(levels.peak);
  const float clip_level = agc::exact::unsigned_to_float(params.clip_level);
  // Lowers the end gain until the window's peak fits the clip level: peak 20000 at gain 2.0 gives
  // 40000, above a clip level of 32000, so the gain becomes 1.6. The check for a peak of 0 guards
  // the division. Frames nearer the start gain may still exceed the level, which is why the ramp
  // receives clip_level too.
  if (agc::exact::magnitude_exceeds(agc::exact::multiply(peak, gain),
                                    clip_level) &&
      levels.peak != 0) {
    gain = agc::exact::divide(clip_level, peak);
    state.gain = gain;
  }
  // Can only lower the gain, so the clip limit above still holds: with max_gain 1.5 the 1.6 of
  // that example becomes 1.5, and the peak reaches 30000.
  if (agc::exact::less(max_gain, gain)) {
    gain = max_gain;
    state.gain = gain;
  }
  // The gain after both limits. The ramp is not given the state, so state.gain is final here,
  // whatever cuts the ramp makes.
  report.gain = gain;

  // A peak of 0 is a window of zeros, which any finite gain keeps zeros
  // without a cut: the ramp would write nothing else.
  if (levels.peak == 0) {
    // Widened to size_t before multiplying: in 32 bits, frame 2147483648 times 2 channels would
    // wrap to 0. The zeros must be written because output may be a different buffer from input.
    std::fill(output + std::size_t{first_frame} * settings.channels,
              output + std::size_t{end_frame} * settings.channels, Sample{0});
    return report;
  }
  // The end gain comes before the start gain; both are floats, so swapping them would compile and
  // run the ramp backwards.
  agc::ramp::apply_gain_ramp(input, output, first_frame, end_frame, gain,
                             start_gain, settings.channels, params.clip_level,
                             ramp_scratch);
  return report;
}

// The levels are an argument of control_window, so the whole window is measured before any output
// is written.
template <typename Sample>
agc_window_report process_window(const Sample *input, Sample *output,
                                 uint32_t first_frame, uint32_t end_frame,
                                 const agc_user_input &params, float max_gain,
                                 agc_state &state,
                                 const pcm_settings &settings,
                                 agc_ramp_scratch *ramp_scratch) {
  return control_window(
      input, output, first_frame, end_frame,
      agc::measure_window(input, first_frame, end_frame, settings.channels),
      params, max_gain, state, settings, ramp_scratch);
}

#if !AGC_INTEGER_ARITHMETIC
// One window whose peak and mean squares were measured along the way: the
// largest per-channel RMS, as measure_window() finds it.
template <typename Sample>
agc_window_report process_measured_window(const Sample *input, Sample *output,
                                          uint32_t frames, uint32_t peak,
                                          const double *mean_squares,
                                          const agc_user_input &params,
                                          float max_gain, agc_state &state,
                                          const pcm_settings &settings,
                                          agc_ramp_scratch *ramp_scratch) {
  // An empty window returns a zeroed report and leaves gain, history and output untouched.
  if (frames == 0 || settings.channels == 0) return agc_window_report{};
  agc::window_levels levels{peak, 0};
  // Needs one mean square per channel. Mean squares of 1000000 and 250000 give 1000 and 500, so
  // rms is 1000.
  for (uint16_t channel = 0; channel < settings.channels; ++channel)
    levels.rms = std::max(
        levels.rms, agc::truncate_to_uint32(std::sqrt(mean_squares[channel])));
  return control_window(input, output, 0, frames, levels, params, max_gain,
                        state, settings, ramp_scratch);
}
#endif

/* The exported entry has only the three records, which hold no scratch
 * for the ramp: its ramps look for their cuts frame by frame, with the
 * same output, rather than take a table on the caller's stack. */
template <typename Sample>
void process_period(const Sample *input, Sample *output, uint32_t frames,
                    const agc_user_input &params, agc_state &state,
                    const pcm_settings &settings) {
  // Windows restart at every period; the last one may be short.
  for (uint32_t first_frame = 0; first_frame < frames;) {
    // Comparing with the frames left avoids overflow in first_frame + window_length. With 1000
    // frames and a window length of 480 the windows end at 480, 960 and 1000. The window length
    // must be at least 1, or first_frame would not advance.
    const uint32_t end_frame = state.window_length < frames - first_frame
                                   ? first_frame + state.window_length
                                   : frames;
    // The report is dropped; what passes from window to window is the gain and history in state,
    // so the windows must run in order.
    process_window(input, output, first_frame, end_frame, params,
                   static_cast<float>(params.max_gain), state, settings,
                   nullptr);
    first_frame = end_frame;
  }
}

}  // namespace

// The max_gain argument replaces the one in agc_user_input, which is not read on this path. A
// bits_per_sample of 16 selects int16_t samples, and any other value is read as int32_t. The
// records are dereferenced unchecked and must not be null; ramp_scratch may be.
agc_window_report agc::process_window_capped(
    const void *input, void *output, uint32_t first_frame, uint32_t end_frame,
    const agc_user_input *agc_user_input, float max_gain,
    agc_state *agc_state, const pcm_settings *pcm_settings,
    agc_ramp_scratch *ramp_scratch) {
  if (pcm_settings->bits_per_sample == 16) {
    return process_window(static_cast<const int16_t *>(input),
                          static_cast<int16_t *>(output), first_frame,
                          end_frame, *agc_user_input, max_gain, *agc_state,
                          *pcm_settings, ramp_scratch);
  }
  return process_window(static_cast<const int32_t *>(input),
                        static_cast<int32_t *>(output), first_frame, end_frame,
                        *agc_user_input, max_gain, *agc_state, *pcm_settings,
                        ramp_scratch);
}

#if !AGC_INTEGER_ARITHMETIC
// Nothing is measured again, so peak and mean_squares must describe exactly the first `frames`
// frames of input. A peak of 0 writes zeros without looking at the input.
agc_window_report agc::process_measured_window_capped(
    const void *input, void *output, uint32_t frames, uint32_t peak,
    const double *mean_squares, const agc_user_input *agc_user_input,
    float max_gain, agc_state *agc_state, const pcm_settings *pcm_settings,
    agc_ramp_scratch *ramp_scratch) {
  // The levels enter the history as one window, so the span may be shorter than a window but not
  // longer.
  FATAL_ASSERT(frames <= agc_state->window_length);
  if (pcm_settings->bits_per_sample == 16) {
    return process_measured_window(static_cast<const int16_t *>(input),
                                   static_cast<int16_t *>(output), frames,
                                   peak, mean_squares, *agc_user_input,
                                   max_gain, *agc_state, *pcm_settings,
                                   ramp_scratch);
  }
  return process_measured_window(static_cast<const int32_t *>(input),
                                 static_cast<int32_t *>(output), frames,
                                 peak, mean_squares, *agc_user_input, max_gain,
                                 *agc_state, *pcm_settings, ramp_scratch);
}
#endif

extern "C" {

// Uses the user's own max_gain as the cap.
agc_window_report agc_process_window(const void *input, void *output,
                                     uint32_t first_frame, uint32_t end_frame,
                                     const agc_user_input *agc_user_input,
                                     agc_state *agc_state,
                                     const pcm_settings *pcm_settings,
                                     agc_ramp_scratch *ramp_scratch) {
  return agc::process_window_capped(
      input, output, first_frame, end_frame, agc_user_input,
      static_cast<float>(agc_user_input->max_gain), agc_state, pcm_settings,
      ramp_scratch);
}

#if !AGC_INTEGER_ARITHMETIC
agc_window_report agc_process_measured_window(
    const void *input, void *output, uint32_t frames, uint32_t peak,
    const double *mean_squares, const agc_user_input *agc_user_input,
    agc_state *agc_state, const pcm_settings *pcm_settings,
    agc_ramp_scratch *ramp_scratch) {
  return agc::process_measured_window_capped(
      input, output, frames, peak, mean_squares, agc_user_input,
      static_cast<float>(agc_user_input->max_gain), agc_state, pcm_settings,
      ramp_scratch);
}
#endif

// Gain and history persist in agc_state between calls, so successive periods of a stream must pass
// the same state in order. With 0 frames nothing changes.
void set_automatic_gain(const void *input, void *output, uint32_t frames,
                        const agc_user_input *agc_user_input,
                        agc_state *agc_state,
                        const pcm_settings *pcm_settings) {
  if (pcm_settings->bits_per_sample == 16) {
    process_period(static_cast<const int16_t *>(input),
                   static_cast<int16_t *>(output), frames, *agc_user_input,
                   *agc_state, *pcm_settings);
  } else {
    process_period(static_cast<const int32_t *>(input),
                   static_cast<int32_t *>(output), frames, *agc_user_input,
                   *agc_state, *pcm_settings);
  }
}

}  // extern "C"
