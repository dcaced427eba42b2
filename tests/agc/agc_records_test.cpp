// SPDX-License-Identifier: BSD-3-Clause
// Construction of the stream and parameter records and of the running state:
// every unit conversion against values worked out by hand.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "agc/agc.h"
#include "agc/agc_parameters.h"
#include "agc/agc_unexported.h"

namespace {

// The parameters the plugin passes at stream initialisation.
constexpr int32_t kTargetLevelDb = -12;
// At 16 bits this is 32767 * 10^(-80/20) = 3.28, stored as 3.
constexpr int32_t kThresholdDb = -80;
constexpr float kAboveTargetTime = 0.4f;
constexpr float kBelowTargetTime = 0.04f;
constexpr float kBelowThresholdTime = 3.0f;
// A limit on the gain factor rather than a level: 10^(60/20) = 1000, whatever the sample width.
constexpr uint32_t kMaxGainDb = 60;
constexpr int32_t kClipLevelDb = -1;

// Passes 0 dB as the dynamic range, which leaves the record without a dynamic_range line. The
// caller owns the result and frees it with agc_free_agc_user_input.
agc_user_input *plugin_user_input(uint32_t max_amplitude, uint32_t rate) {
  return agc_new_agc_user_input(kTargetLevelDb, kThresholdDb, 0,
                                kAboveTargetTime, kBelowTargetTime,
                                kBelowThresholdTime, max_amplitude, rate,
                                kMaxGainDb, kClipLevelDb);
}

// Full scale is 2^(bits - 1) - 1, held in 32 unsigned bits. 33 bits gives 2^32 - 1, the largest
// value that fits, and 40 bits would exceed it, so it saturates to the same number.
TEST(PcmSettings, MaxAmplitudeFollowsTheSampleWidth) {
  struct Case {
    uint16_t bits;
    uint32_t max_amplitude;
  };
  const Case cases[] = {{16, 32767u},      {32, 2147483647u}, {24, 8388607u},
                        {8, 127u},         {0, 0u},  // -0.5 truncates to 0
                        {33, 4294967295u}, {40, 4294967295u}};
  for (const Case &c : cases) {
    pcm_settings *settings = agc_new_pcm_settings(48000, c.bits, 2);
    EXPECT_EQ(settings->rate, 48000u);
    EXPECT_EQ(settings->bits_per_sample, c.bits);
    EXPECT_EQ(settings->channels, 2u);
    EXPECT_EQ(settings->max_amplitude, c.max_amplitude) << "bits " << c.bits;
    agc_free_pcm_settings(settings);
  }
}

// Both ways the plugin's records are built: from the literal parameters,
// and from the default parameters through the helper stream setup uses.
TEST(AgcUserInput, PluginParametersInSampleUnitsAtEveryRate) {
  struct Case {
    uint16_t bits;
    uint32_t max_amplitude;
    uint32_t target_level, threshold, clip_level;
  };
  // Each level is max_amplitude * 10^(dB/20) with the fraction dropped. For 16 bits, -12 dB gives
  // 8230.7 and so 8230, and -1 dB gives 29203.6 and so 29203; rounding to nearest would fail here.
  const Case widths[] = {{16, 32767u, 8230u, 3u, 29203u},
                         {32, 2147483647u, 539423503u, 214748u, 1913946815u}};
  for (const Case &c : widths) {
    // These rates all divide by 100, so a window is exactly 10 ms and the window counts below are
    // the same for each of them.
    for (uint32_t rate : {48000u, 44100u, 32000u, 16000u, 8000u}) {
      pcm_settings *settings = agc_new_pcm_settings(rate, c.bits, 1);
      // The literal route takes its amplitude from the table and the helper takes it from
      // settings, so the two are comparable only if these agree.
      ASSERT_EQ(settings->max_amplitude, c.max_amplitude);
      agc_user_input *const inputs[] = {
          plugin_user_input(c.max_amplitude, rate),
          agc::new_user_input(agc::parameters{}, *settings)};
      for (agc_user_input *input : inputs) {
        EXPECT_EQ(input->target_level, c.target_level);
        EXPECT_EQ(input->threshold, c.threshold);
        EXPECT_EQ(input->clip_level, c.clip_level);
        EXPECT_EQ(input->dynamic_range, nullptr);
        // 0.4 s at 48000 Hz is 19200 frames, or 40 windows of 480.
        EXPECT_EQ(input->above_target_windows, 40u) << rate;
        EXPECT_EQ(input->below_target_windows, 4u) << rate;
        EXPECT_EQ(input->below_threshold_windows, 300u) << rate;
        EXPECT_EQ(input->max_gain, 1000u);
        agc_free_agc_user_input(input);
      }
      agc_free_pcm_settings(settings);
    }
  }
}

// Positive decibels may lift a level above the sample's full scale: 7 dB on 32767 gives 73356.
// Only the 32-bit unsigned range caps it, as with 7 dB on 2147483647, about 4.8e9. At the other
// end, -200 dB truncates to 0.
TEST(AgcUserInput, AmplitudesSaturateAboveFullScale) {
  struct Case {
    uint32_t max_amplitude;
    int32_t db;
    uint32_t amplitude;
  };
  const Case cases[] = {{32767u, 7, 73356u},
                        {2147483647u, 7, 4294967295u},
                        {32767u, 0, 32767u},
                        {32767u, -200, 0u}};
  for (const Case &c : cases) {
    // The same decibel value goes in as target, threshold and clip level, so one record checks all
    // three conversions.
    agc_user_input *input = agc_new_agc_user_input(
        c.db, c.db, 0, 0.4f, 0.04f, 3.0f, c.max_amplitude, 48000, 0, c.db);
    EXPECT_EQ(input->target_level, c.amplitude) << c.db;
    EXPECT_EQ(input->threshold, c.amplitude) << c.db;
    EXPECT_EQ(input->clip_level, c.amplitude) << c.db;
    agc_free_agc_user_input(input);
  }
}

// The factor is 10^(dB/20), truncated: 6 dB is 1.995 and becomes 1, so it allows no amplification
// at all, while 66 dB is 1995.26 and becomes 1995. 200 dB would be 10^10 and saturates.
TEST(AgcUserInput, MaxGainKeepsOnlyTheIntegerPart) {
  struct Case {
    uint32_t db;
    uint32_t max_gain;
  };
  const Case cases[] = {{60, 1000u}, {0, 1u}, {6, 1u}, {20, 10u}, {66, 1995u},
                        {200, 4294967295u}};
  for (const Case &c : cases) {
    agc_user_input *input = agc_new_agc_user_input(
        -12, -80, 0, 0.4f, 0.04f, 3.0f, 32767, 48000, c.db, -1);
    EXPECT_EQ(input->max_gain, c.max_gain) << c.db << " dB";
    agc_free_agc_user_input(input);
  }
}

TEST(AgcUserInput, WindowCountsAreWholeWindows) {
  struct Case {
    float seconds;
    uint32_t rate;
    uint32_t windows;
  };
  // A negative time gives 0 instead of wrapping to a huge unsigned count. 0.01f lies slightly
  // below 0.01 but must still count as one window. At 1 Hz a window is one frame, so 0.4 s holds
  // none and 3 s holds three.
  const Case cases[] = {
      {0.005f, 48000, 0},  // 240 frames of a 480-frame window
      {-1.0f, 48000, 0},   {0.0f, 48000, 0},     {0.01f, 48000, 1},
      {1.0f, 22050, 99},   // 22050 / 221
      {0.4f, 1, 0},        {3.0f, 1, 3},
  };
  for (const Case &c : cases) {
    agc_user_input *input = agc_new_agc_user_input(
        -12, -80, 0, c.seconds, c.seconds, c.seconds, 32767, c.rate, 60, -1);
    EXPECT_EQ(input->above_target_windows, c.windows)
        << c.seconds << " s at " << c.rate;
    EXPECT_EQ(input->below_target_windows, c.windows);
    EXPECT_EQ(input->below_threshold_windows, c.windows);
    agc_free_agc_user_input(input);
  }
}

// The line maps a peak to a target level. It passes through the target, -12 dB or 8230.7, at the
// threshold, and through the target raised by the 6 dB range, -6 dB or 16422.4, at full scale.
TEST(DynamicRange, LineRunsFromThresholdToRaisedFullScaleTarget) {
  agc_user_input *input =
      agc_new_agc_user_input(-12, -80, 6, 0.4f, 0.04f, 3.0f, 32767, 48000, 60, -1);
  ASSERT_NE(input->dynamic_range, nullptr);
  const float upper = 16422.40234375f;
  const float lower = 8230.6982421875f;
  // The span is 32767 - 3, using the stored, truncated threshold and not 3.28.
  const float slope = (upper - lower) / 32764.0f;
  // Exact equality ties the slope and offset to this float arithmetic, so reordering the
  // operations in the library can fail here. The EXPECT_NEAR checks below compare with decimal
  // values that don't depend on the expressions above.
  EXPECT_EQ(input->dynamic_range->slope, slope);
  EXPECT_EQ(input->dynamic_range->offset, lower - 3.0f * slope);
  EXPECT_NEAR(input->dynamic_range->slope, 0.2500215f, 1e-7f);
  EXPECT_NEAR(input->dynamic_range->offset, 8229.948f, 1e-3f);
  EXPECT_EQ(input->dynamic_range->slope * 3.0f + input->dynamic_range->offset,
            lower);
  agc_free_agc_user_input(input);
}

// Takes the threshold as an amplitude, 3, where the user input constructor takes decibels; the
// slope must come out the same either way.
TEST(DynamicRange, BuiltDirectlyFromTheStoredThreshold) {
  dynamic_range *line = agc_new_dynamic_range(3, 32767, -12, 6);
  EXPECT_EQ(line->slope, (16422.40234375f - 8230.6982421875f) / 32764.0f);
  // A line built on its own belongs to the caller and is released with plain free.
  free(line);
}

// A 0 dB threshold is stored as 32767, equal to max_amplitude, so the line would have no width and
// its slope would divide by zero. The pattern must match the text printed on abort.
TEST(DynamicRangeDeathTest, ThresholdAtFullScaleIsFatal) {
  EXPECT_DEATH(agc_new_agc_user_input(-12, 0, 6, 0.4f, 0.04f, 3.0f, 32767,
                                      48000, 60, -1),
               "max_amplitude != threshold");
}

// With a range of 0 dB no line is built, so the same threshold never reaches the division.
TEST(DynamicRange, ThresholdAtFullScaleIsFineWithoutOne) {
  agc_user_input *input =
      agc_new_agc_user_input(-12, 0, 0, 0.4f, 0.04f, 3.0f, 32767, 48000, 60, -1);
  EXPECT_EQ(input->threshold, 32767u);
  EXPECT_EQ(input->dynamic_range, nullptr);
  agc_free_agc_user_input(input);
}

TEST(AgcState, InitialStateAtEveryRate) {
  struct Case {
    uint32_t rate;
    uint32_t window_length, num_windows;
  };
  // A window is a hundredth of the rate rounded up to a whole frame: 220.5 becomes 221, and 1 Hz
  // still gets one frame instead of an empty window. The history holds the whole windows that fit
  // in one second, so 22050 / 221 = 99.8 gives 99.
  const Case cases[] = {{48000, 480, 100}, {44100, 441, 100}, {32000, 320, 100},
                        {16000, 160, 100}, {8000, 80, 100},   {22050, 221, 99},
                        {1, 1, 1}};
  for (const Case &c : cases) {
    agc_state *state = agc_new_agc_state(c.rate);
    EXPECT_EQ(state->window_length, c.window_length) << c.rate;
    EXPECT_EQ(state->num_windows, c.num_windows) << c.rate;
    EXPECT_EQ(state->filled_windows, 0u);
    EXPECT_EQ(state->gain, 1.0f);
    EXPECT_EQ(state->gain_mode, 0u);
    EXPECT_EQ(state->gain_mode_steps, 0u);
    // Compares the whole history, not just the filled part, so each entry has to start at zero
    // even though filled_windows is 0.
    EXPECT_EQ(std::vector<uint32_t>(state->base_peak,
                                    state->base_peak + state->num_windows),
              std::vector<uint32_t>(c.num_windows, 0u));
    EXPECT_EQ(std::vector<uint32_t>(state->base_rms,
                                    state->base_rms + state->num_windows),
              std::vector<uint32_t>(c.num_windows, 0u));
    agc_free_agc_state(state);
  }
}

}  // namespace
