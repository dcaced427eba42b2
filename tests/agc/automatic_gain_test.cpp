// SPDX-License-Identifier: BSD-3-Clause
// Level measurement and gain decision of whole periods, against worked
// examples, and the per-window entry against the period entry.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "agc/agc.h"
#include "agc/agc_unexported.h"
#include "level_history.h"
#include "agc_fixture.h"

namespace {

using agc_test::GainControl;

// Feeds the gain control signals whose peak, rms and gain can be worked out by hand, then checks
// the window reports, the state left behind and the output samples. Tests pass whole periods
// through run, or single windows through agc_process_window, which also returns a report. Gain,
// movement steps and level history carry over between calls on one GainControl, so expected values
// depend on the order of calls, and independent cases start from a fresh one. The last test skips
// the signal path and fills a history by hand to check its averages.
std::vector<int16_t> constant(std::size_t samples, int16_t value) {
  return std::vector<int16_t>(samples, value);
}

// One window of 480 frames at 48 kHz, mono, processed alone.
agc_window_report window_of(GainControl &agc, const std::vector<int16_t> &in,
                            std::vector<int16_t> &out) {
  // The end frame equals the sample count only because the stream is mono; with two channels it
  // would be half of in.size(). State persists, so a second call continues from the gain and
  // history the first one left.
  return agc_process_window(in.data(), out.data(), 0,
                            static_cast<uint32_t>(in.size()),
                            agc.params.get(), agc.state.get(),
                            agc.settings.get(), nullptr);
}

TEST(SetAutomaticGain, FirstWindowsOfAStream) {
  GainControl agc(48000, 16, 1);
  const std::vector<int16_t> input = constant(480, 1000);
  std::vector<int16_t> output(480);
  const agc_window_report first = window_of(agc, input, output);
  EXPECT_EQ(first.peak, 1000u);
  EXPECT_EQ(first.rms, 999u);  // the running mean square ends below 10^6
  EXPECT_EQ(first.gain_mode, uint32_t{AGC_GAIN_MODE_BELOW_TARGET});
  EXPECT_EQ(first.windows, 4u);
  EXPECT_EQ(first.sudden_rise, 0u);
  EXPECT_EQ(first.level, 1000u);
  // The target of 8230 over the peak of 1000 asks for a gain of 8.23. The first of four windows
  // covers a quarter of the way from 1: 1 + 7.23 / 4 = 2.8075.
  EXPECT_FLOAT_EQ(agc.state->gain, 2.8075f);
  // The gain ramps across the window and reaches its new value at the last frame. Frame 0 gets 1 +
  // 1.8075 / 480, about 1.00377, and the product 1003.77 truncates to 1003.
  EXPECT_EQ(output[0], 1003);
  EXPECT_EQ(output[1], 1007);
  EXPECT_EQ(output[479], 2807);

  agc.run(input.data(), output.data(), 480);
  // Three windows of the movement remain, so the step is (8.23 - 2.8075) / 3 = 1.8075 again.
  EXPECT_NEAR(agc.state->gain, 4.615f, 1e-5f);
  EXPECT_EQ(output[0], 2811);
  EXPECT_EQ(output[479], 4614);
  EXPECT_EQ(agc.state->filled_windows, 2u);
  EXPECT_EQ(agc.state->gain_mode_steps, 2u);
}

TEST(SetAutomaticGain, PeriodIsCutIntoWindowsThatRestartEveryPeriod) {
  GainControl agc(48000, 16, 1);
  // The three peaks rise gently enough not to count as a sudden rise, which would empty the
  // history and leave fewer than three entries.
  std::vector<int16_t> input = constant(1000, 10);
  input[100] = 5000;  // window [0, 480)
  input[700] = 6000;  // window [480, 960)
  input[980] = 7000;  // window [960, 1000)
  std::vector<int16_t> output(1000);
  agc.run(input.data(), output.data(), 1000);
  ASSERT_EQ(agc.state->filled_windows, 3u);
  // Entries run from newest to oldest, so the short last window of 40 frames comes first.
  EXPECT_EQ(agc.state->base_peak[0], 7000u);
  EXPECT_EQ(agc.state->base_peak[1], 6000u);
  EXPECT_EQ(agc.state->base_peak[2], 5000u);

  // The next period starts a window at its own frame 0.
  agc.run(input.data(), output.data(), 100);
  EXPECT_EQ(agc.state->filled_windows, 4u);
  // Frames 0 to 99 hold nothing but 10s, as the 5000 sits at frame 100. Had the 40-frame window
  // been continued instead, its peak would still be 7000 and the count 3.
  EXPECT_EQ(agc.state->base_peak[0], 10u);
}

TEST(SetAutomaticGain, WindowEntryGivesTheSameOutputAndState) {
  std::mt19937 random(7);
  for (uint16_t channels : {1, 2, 3}) {
    GainControl by_period(44100, 16, channels);
    GainControl by_window(44100, 16, channels);
    // The lengths give a short last window (1000 = 441 + 441 + 118), exact multiples, a single
    // frame and an empty period. Both streams live through all of them, so a difference in state
    // can also surface in a later period.
    for (uint32_t frames : {1000u, 441u, 1u, 0u, 2000u, 882u, 3000u}) {
      std::vector<int16_t> input(std::size_t{frames} * channels);
      const int amplitude = 50 + static_cast<int>(random() % 30000);
      // The amplitude is at most 30049, so samples fit in 16 bits; the conversion to int keeps the
      // subtraction signed, since the generator's values are unsigned.
      for (int16_t &sample : input)
        sample = static_cast<int16_t>(int(random() % (2 * amplitude + 1)) -
                                      amplitude);
      std::vector<int16_t> expected(input.size()), output(input.size());
      by_period.run(input.data(), expected.data(), frames);
      for (uint32_t first = 0; first < frames; first += 441) {
        const uint32_t end = std::min(frames, first + 441);
        agc_process_window(input.data(), output.data(), first, end,
                           by_window.params.get(), by_window.state.get(),
                           by_window.settings.get(), nullptr);
      }
      ASSERT_EQ(output, expected) << channels << " channels, " << frames;
      EXPECT_EQ(by_window.state->gain, by_period.state->gain);
      EXPECT_EQ(by_window.state->filled_windows,
                by_period.state->filled_windows);
    }
  }
}

TEST(SetAutomaticGain, HistoryFillsToOneSecondThenDropsTheOldest) {
  GainControl agc(8000, 16, 1);  // 80-frame windows
  std::vector<int16_t> period;
  // Each window has its own level, 1000 to 1100, so an entry's value tells which window it came
  // from.
  for (int window = 0; window < 101; ++window)
    period.insert(period.end(), 80, static_cast<int16_t>(1000 + window));
  std::vector<int16_t> output(period.size());
  agc.run(period.data(), output.data(), 100 * 80);
  EXPECT_EQ(agc.state->filled_windows, 100u);
  EXPECT_EQ(agc.state->base_peak[0], 1099u);
  EXPECT_EQ(agc.state->base_peak[99], 1000u);
  agc.run(period.data() + 100 * 80, output.data(), 80);
  EXPECT_EQ(agc.state->filled_windows, 100u);
  EXPECT_EQ(agc.state->base_peak[0], 1100u);
  EXPECT_EQ(agc.state->base_peak[99], 1001u);
  EXPECT_EQ(agc.state->base_rms[99], 1001u);  // both histories move together
}

TEST(SetAutomaticGain, SuddenRiseForgetsEvenAFullHistory) {
  GainControl agc(8000, 16, 1);
  const std::vector<int16_t> quiet = constant(100 * 80, 100);
  std::vector<int16_t> output(quiet.size());
  agc.run(quiet.data(), output.data(), 100 * 80);
  ASSERT_EQ(agc.state->filled_windows, 100u);
  const std::vector<int16_t> loud = constant(80, 20000);
  std::vector<int16_t> loud_output(80);
  const agc_window_report rise = window_of(agc, loud, loud_output);
  EXPECT_EQ(rise.sudden_rise, 1u);
  EXPECT_EQ(rise.level, 20000u);
  // The old entries go before the loud window is recorded, which leaves it alone in the history.
  // Merely dropping the oldest would have kept the count at 100.
  EXPECT_EQ(agc.state->filled_windows, 1u);
  EXPECT_EQ(agc.state->base_peak[0], 20000u);
}

TEST(SetAutomaticGain, SuddenRiseLimits) {
  struct Case {
    const char *what;
    uint16_t bits;
    int32_t history_value;  // 0: empty history
    int32_t peak;
    bool constant_window;  // else one peak sample in silence
    bool sudden_rise;
  };
  // The empty-history limits lie at four fifths of the largest sample, truncated: 0.8 * 32767 =
  // 26213.6 and 0.8 * 2147483647 = 1717986917.6. Each pair of cases differs by one unit, to pin
  // the comparison to the exact value.
  const Case cases[] = {
      {"empty history, 16-bit, at the limit", 16, 0, 26213, false, false},
      {"empty history, 16-bit, above it", 16, 0, 26214, false, true},
      {"empty history, 32-bit, at the limit", 32, 0, 1717986917, false, false},
      {"empty history, 32-bit, above it", 32, 0, 1717986918, false, true},
      {"average peak 1000, at 1526", 16, 1000, 1526, true, false},
      {"average peak 1000, above 1526", 16, 1000, 1527, true, true},
  };
  for (const Case &c : cases) {
    GainControl agc(48000, c.bits, 1);
    std::vector<int32_t> history(480, c.history_value), window(480, 0);
    if (c.constant_window) {
      window.assign(480, c.peak);
    } else {
      // A lone peak in silence keeps the rms far below the limit, so it is the peak that decides
      // here.
      window[17] = c.peak;
    }
    std::vector<int32_t> output(480);
    // The 16-bit copies are built for every case but read only when the case is 16-bit; the 32-bit
    // peaks do not fit in them.
    std::vector<int16_t> history16(history.begin(), history.end());
    std::vector<int16_t> window16(window.begin(), window.end());
    std::vector<int16_t> output16(480);
    const bool wide = c.bits == 32;
    if (c.history_value != 0) {
      if (wide) agc.run(history.data(), output.data(), 480);
      else agc.run(history16.data(), output16.data(), 480);
    }
    const agc_window_report report =
        wide ? agc_process_window(window.data(), output.data(), 0, 480,
                                  agc.params.get(), agc.state.get(),
                                  agc.settings.get(), nullptr)
             : agc_process_window(window16.data(), output16.data(), 0, 480,
                                  agc.params.get(), agc.state.get(),
                                  agc.settings.get(), nullptr);
    EXPECT_EQ(report.sudden_rise, c.sudden_rise ? 1u : 0u) << c.what;
  }
}

TEST(SetAutomaticGain, GainMovementFollowsThePeak) {
  struct Case {
    int16_t value;
    uint32_t gain_mode, windows, level;
  };
  // Windows last 10 ms here, so a movement takes 40 ms upwards, 400 ms downwards, and 3 s back to
  // a gain of 1 when the peak is 2 or less. Such quiet windows report the target as their level,
  // so that noise is not amplified.
  const Case cases[] = {
      {0, AGC_GAIN_MODE_BELOW_THRESHOLD, 300, 8230},  // silence: level = target
      {2, AGC_GAIN_MODE_BELOW_THRESHOLD, 300, 8230},
      {3, AGC_GAIN_MODE_BELOW_TARGET, 4, 3},
      {8229, AGC_GAIN_MODE_BELOW_TARGET, 4, 8229},
      {8230, AGC_GAIN_MODE_SETTLED, 0, 8230},
      {8231, AGC_GAIN_MODE_ABOVE_TARGET, 40, 8231},
  };
  for (const Case &c : cases) {
    GainControl agc(48000, 16, 1);
    std::vector<int16_t> output(480);
    const agc_window_report report = window_of(agc, constant(480, c.value), output);
    EXPECT_EQ(report.gain_mode, c.gain_mode) << c.value;
    EXPECT_EQ(report.windows, c.windows) << c.value;
    EXPECT_EQ(report.level, c.level) << c.value;
  }
  GainControl settled(48000, 16, 1);
  std::vector<int16_t> output(480);
  window_of(settled, constant(480, 8230), output);
  EXPECT_EQ(settled.state->gain, 1.0f);
  EXPECT_EQ(output[479], 8230);
}

TEST(SetAutomaticGain, ClippingGuardCutsToTheClipLevelOverThePeak) {
  GainControl agc(48000, 16, 1);
  std::vector<int16_t> input(480, 0), output(480);
  input[200] = -32768;
  const agc_window_report report = window_of(agc, input, output);
  // The quotient has a power of two below the line, so a float holds it exactly and equality can
  // be tested.
  EXPECT_EQ(report.gain, 0.891204833984375f);  // 29203 / 32768
  EXPECT_EQ(agc.state->gain, 0.891204833984375f);
  // The cut must already be complete at frame 200. A ramp from 1 over the whole window would leave
  // about 31275 there, above the clip level.
  EXPECT_EQ(output[200], -29203);
}

TEST(SetAutomaticGain, GainCeilingIsMaxGain) {
  GainControl agc(48000, 16, 1);
  const std::vector<int16_t> faint = constant(480, 5);  // wants a gain of 1646
  std::vector<int16_t> output(480);
  float gain = 0.0f;
  // The steps of 1645 / 4 = 411.25 give 412.25, 823.5 and then 1234.75, which is held at 1000.
  // Limiting the desired gain instead of the result would give only 750.25 after three windows.
  for (int window = 0; window < 3; ++window)
    gain = window_of(agc, faint, output).gain;
  EXPECT_EQ(gain, 1000.0f);
  EXPECT_EQ(agc.state->gain, 1000.0f);
  EXPECT_EQ(output[479], 5000);
}

TEST(SetAutomaticGain, StereoRmsIsTheLouderChannel) {
  for (int loud_channel : {0, 1}) {
    GainControl agc(48000, 16, 2);
    std::vector<int16_t> input(960, 0), output(960);
    for (std::size_t f = 0; f < 480; ++f) input[2 * f + loud_channel] = 1000;
    const agc_window_report report = agc_process_window(
        input.data(), output.data(), 0, 480, agc.params.get(),
        agc.state.get(), agc.settings.get(), nullptr);
    // The same figures as for the mono stream of 1000s. Averaging over both channels would give
    // about 707 instead.
    EXPECT_EQ(report.rms, 999u) << loud_channel;
    EXPECT_EQ(report.peak, 1000u) << loud_channel;
    EXPECT_EQ(output[2 * 479 + loud_channel], 2807);
    EXPECT_EQ(output[2 * 479 + 1 - loud_channel], 0);
  }
}

TEST(SetAutomaticGain, EmptyPeriodOrNoChannelsWritesNothing) {
  GainControl agc(48000, 16, 1);
  const std::vector<int16_t> input = constant(480, 1000);
  // The fill value 7 differs from anything the input would produce, so a single written sample
  // would show.
  std::vector<int16_t> output(480, 7);
  agc.run(input.data(), output.data(), 0);
  EXPECT_EQ(output, constant(480, 7));
  EXPECT_EQ(agc.state->filled_windows, 0u);
  EXPECT_EQ(agc.state->gain, 1.0f);
  EXPECT_EQ(agc.state->gain_mode_steps, 0u);

  GainControl no_channels(48000, 16, 0);
  // The 1000 frames exceed the 480 samples in the buffers, but with zero channels they amount to
  // no samples at all, so nothing may be read or written.
  no_channels.run(input.data(), output.data(), 1000);
  EXPECT_EQ(output, constant(480, 7));
}

// A history of three windows (rate 3: one-frame windows).  The averages
// truncate at every entry, and the recorded one counts the new peak first
// and drops the oldest entry of a full history.
TEST(HistoryAverages, TruncateAtEveryEntryAndSeeTheRecordedHistory) {
  struct Case {
    std::vector<uint32_t> peaks, levels;
    uint32_t peak;
    agc::history_averages expected;
  };
  // Entries are folded in newest first. For {3, 0, 0} the average goes 3, then 1.5 cut to 1, then
  // 0.67 cut to 0. For {7} with a new peak of 1, the recorded average starts at 1 and becomes 0.5
  // + 3.5 = 4. The largest entries round up to 2^32 as floats, so the result has to saturate
  // rather than wrap.
  const Case cases[] = {
      {{}, {}, 7, {0, 0, 7}},
      {{7}, {9}, 1, {7, 9, 4}},
      {{3, 0, 0}, {3, 0, 0}, 0, {0, 0, 0}},  // the exact means are 1
      {{0, 0, 9}, {0, 0, 9}, 0, {3, 3, 0}},  // the 9 drops out
      {{0, 6}, {0, 6}, 0, {3, 3, 2}},        // the 6 stays
      {{1000, 1000}, {1000, 1000}, 1000, {1000, 1000, 1000}},
      {{4294967295u}, {4294967295u}, 4294967295u,
       {4294967295u, 4294967295u, 4294967295u}},
  };
  for (const Case &c : cases) {
    agc_state *state = agc_new_agc_state(3);
    ASSERT_EQ(state->num_windows, 3u);
    std::copy(c.peaks.begin(), c.peaks.end(), state->base_peak);
    std::copy(c.levels.begin(), c.levels.end(), state->base_rms);
    // Only this many entries count towards the averages, so shorter cases can leave the rest of
    // the arrays alone.
    state->filled_windows = static_cast<uint32_t>(c.peaks.size());
    const agc::history_averages got = agc::average_history(*state, c.peak);
    EXPECT_EQ(got.previous_peak, c.expected.previous_peak) << c.peak;
    EXPECT_EQ(got.previous_rms, c.expected.previous_rms) << c.peak;
    EXPECT_EQ(got.recorded_peak, c.expected.recorded_peak) << c.peak;
    agc_free_agc_state(state);
  }
}

}  // namespace
