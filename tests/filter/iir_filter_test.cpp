// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "filter/filter.h"
#include "filter_test_support.h"
#include "support/random_seed.h"

namespace {

using agc::test::bits_of;
using agc::test::filter_ptr;
using agc::test::new_filter;

// Filters 32-bit values as samples of the given width, in periods of the
// given frame counts (the rest of the stream in one last period).
std::vector<int32_t> filter_stream(filter_state *filter,
                                   const std::vector<int32_t> &input,
                                   uint16_t channels, uint16_t bits,
                                   const std::vector<uint32_t> &periods = {}) {
  std::vector<int16_t> narrow(input.begin(), input.end());
  std::vector<int32_t> wide = input;
  const uint32_t frames = static_cast<uint32_t>(input.size() / channels);
  uint32_t done = 0;
  auto run = [&](uint32_t count) {
    void *samples = bits == 16 ? static_cast<void *>(narrow.data() +
                                                     size_t{done} * channels)
                               : static_cast<void *>(wide.data() +
                                                     size_t{done} * channels);
    filter_add_IIR_filter(samples, filter, count, channels, bits);
    done += count;
  };
  for (uint32_t period : periods) run(std::min(period, frames - done));
  run(frames - done);
  if (bits == 16) return {narrow.begin(), narrow.end()};
  return wide;
}

std::vector<uint32_t> single_frames(size_t frames) {
  return std::vector<uint32_t>(frames, 1);
}

struct golden_case {
  const char *name;
  uint16_t channels;
  uint16_t bits;
  std::vector<int32_t> input;
  std::vector<int32_t> output;
  std::vector<float> previous_inputs;   // empty: not part of the case
  std::vector<float> previous_outputs;  // empty: not part of the case
};

// Worked examples on a new 48 kHz filter.  Histories are newest first, the
// last channel of a frame before the first.
const golden_case kGoldenCases[] = {
    // The output history of this step is where rounding shows first: fusing
    // a product and a sum into one multiply-add, or keeping intermediates in
    // wider (x87) registers, changes its last bits, so this row fails unless
    // every single-precision operation is rounded on its own.
    {"mono step", 1, 16,
     {1000, 1000, 1000, 1000, 1000, 1000},
     {994, 983, 972, 961, 950, 939},
     {1000.0f, 1000.0f, 1000.0f},
     {939.8511962890625f, 950.6500244140625f, 961.5103759765625f}},
    {"stereo ramps", 2, 16,
     {1000, -1000, 2000, -2000, 3000, -3000, 4000, -4000},
     {994, -994, 1977, -1977, 2950, -2950, 3911, -3911},
     {-4000.0f, 4000.0f, -3000.0f, 3000.0f, -2000.0f, 2000.0f},
     {}},
    // 2147483647 rounds to 2^31 in single precision; the third filtered
    // value, -2182898688, lies below the 32-bit range and saturates.
    {"32-bit full scale", 1, 32,
     {2147483647, 2147483647, -2147483647 - 1},
     {2135590400, 2111869952, -2147483647 - 1},
     {-2147483648.0f, 2147483648.0f, 2147483648.0f},
     {-2182898688.0f, 2111869952.0f, 2135590400.0f}},
    {"alternating", 1, 16,
     {100, -200, 300, -400, 500, -600, 700},
     {99, -199, 299, -399, 499, -599, 699},
     {700.0f, -600.0f, 500.0f},
     {}},
};

TEST(IirFilter, WorkedExamplesInOnePeriodAndFrameByFrame) {
  for (const golden_case &c : kGoldenCases) {
    for (bool frame_by_frame : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.name << (frame_by_frame ? ", frame by frame" : ""));
      auto filter = new_filter(c.channels);
      const auto periods =
          frame_by_frame ? single_frames(c.input.size() / c.channels)
                         : std::vector<uint32_t>{};
      EXPECT_EQ(filter_stream(filter.get(), c.input, c.channels, c.bits,
                              periods),
                c.output);
      const size_t history = 3 * size_t{c.channels};
      if (!c.previous_inputs.empty()) {
        EXPECT_EQ(bits_of(filter->previous_inputs, history),
                  bits_of(c.previous_inputs));
      }
      if (!c.previous_outputs.empty()) {
        EXPECT_EQ(bits_of(filter->previous_outputs, history),
                  bits_of(c.previous_outputs));
      }
    }
  }
}

// A full-scale negative step followed by a full-scale positive sample.
// Single-precision rounding makes the output settle at 14 instead of
// decaying to 0 (with wider intermediates it does decay), and the last
// filtered value overshoots to 65186.2.
TEST(IirFilter, FullScaleStepSettlesByRoundingAndOvershoots) {
  struct width_case {
    uint16_t bits;
    int32_t last_sample;
  };
  // 16-bit samples saturate the overshoot rather than wrap it to -350.
  const width_case cases[] = {{16, 32767}, {32, 65186}};
  std::vector<int32_t> input(3000, -32768);
  input.push_back(32767);
  for (const width_case &c : cases) {
    SCOPED_TRACE(c.bits);
    auto filter = new_filter(1);
    const auto output = filter_stream(filter.get(), input, 1, c.bits);
    EXPECT_EQ(output[2999], 14);
    EXPECT_EQ(output[3000], c.last_sample);
    EXPECT_EQ(filter->previous_outputs[0], 65186.2109375f);
    EXPECT_EQ(filter->previous_outputs[1], 14.158203125f);
  }
}

TEST(IirFilter, Saturates16BitUndershootAtTheLowerLimit) {
  std::vector<int32_t> input(3000, 32767);
  input.push_back(-32768);
  auto filter = new_filter(1);
  const auto output = filter_stream(filter.get(), input, 1, 16);
  EXPECT_LT(filter->previous_outputs[0], -32768.0f);
  EXPECT_EQ(output.back(), -32768);
}

struct short_period_case {
  const char *name;
  uint16_t channels;
  std::vector<int32_t> input;
  std::vector<float> previous_inputs;
};

// With histories (a, b, c) per channel beforehand, shorter periods move the
// older frames back by their length.
TEST(IirFilter, ShortPeriodsMoveTheHistoriesBack) {
  const short_period_case cases[] = {
      {"one frame, mono", 1, {7}, {7.0f, 1.0f, 2.0f}},
      {"two frames, mono", 1, {7, 8}, {8.0f, 7.0f, 1.0f}},
      {"one frame, stereo", 2, {7, 8},
       {8.0f, 7.0f, 1.0f, 2.0f, 3.0f, 4.0f}},
      {"two frames, stereo", 2, {7, 8, 9, 10},
       {10.0f, 9.0f, 8.0f, 7.0f, 1.0f, 2.0f}},
  };
  for (const short_period_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto filter = new_filter(c.channels);
    for (int k = 0; k < 3 * c.channels; ++k) {
      filter->previous_inputs[k] = static_cast<float>(k + 1);
      filter->previous_outputs[k] = static_cast<float>(-(k + 1));
    }
    filter_stream(filter.get(), c.input, c.channels, 16);
    const size_t history = 3 * size_t{c.channels};
    EXPECT_EQ(bits_of(filter->previous_inputs, history),
              bits_of(c.previous_inputs));
    // The older output frames move back the same way.
    const size_t moved = c.input.size();
    for (size_t k = moved; k < history; ++k) {
      EXPECT_EQ(filter->previous_outputs[k],
                static_cast<float>(-static_cast<int>(k - moved + 1)));
    }
  }
}

TEST(IirFilter, EmptyPeriodsTouchNothing) {
  auto filter = new_filter(2);
  filter_stream(filter.get(), {1000, -1000, 2000, -2000}, 2, 16);
  const auto inputs_before = bits_of(filter->previous_inputs, 6);
  const auto outputs_before = bits_of(filter->previous_outputs, 6);
  int16_t samples[4] = {5, 6, 7, 8};
  filter_add_IIR_filter(samples, filter.get(), 0, 2, 16);
  filter_add_IIR_filter(samples, filter.get(), 2, 0, 16);
  EXPECT_EQ(std::vector<int16_t>(samples, samples + 4),
            (std::vector<int16_t>{5, 6, 7, 8}));
  EXPECT_EQ(bits_of(filter->previous_inputs, 6), inputs_before);
  EXPECT_EQ(bits_of(filter->previous_outputs, 6), outputs_before);
}

TEST(IirFilter, UnsupportedRateSilencesButKeepsRecordingInputs) {
  for (uint16_t bits : {16, 32}) {
    auto filter = new_filter(2, 192001);
    const auto output =
        filter_stream(filter.get(), {1, 2, 3, 4, 5, 6, 7, 8}, 2, bits);
    EXPECT_EQ(output, std::vector<int32_t>(8, 0));
    EXPECT_EQ(bits_of(filter->previous_inputs, 6),
              bits_of({8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f}));
    EXPECT_EQ(bits_of(filter->previous_outputs, 6),
              std::vector<uint32_t>(6, 0));
  }
}

// Period sizes around the ones that matter: empty, shorter than the three
// frames of history, one 10 ms window at 48 kHz and its neighbours, long.
const std::vector<uint32_t> kInterestingPeriods = {0,   1,   2,   3,
                                                   479, 480, 481, 4096};

std::vector<uint32_t> random_periods(std::mt19937_64 &random) {
  std::vector<uint32_t> periods = kInterestingPeriods;
  std::uniform_int_distribution<uint32_t> size(0, 600);
  for (int k = 0; k < 40; ++k)
    periods.push_back(random() % 4 == 0 ? 0 : size(random));
  std::shuffle(periods.begin(), periods.end(), random);
  return periods;
}

TEST(IirFilter, AnySplitIntoPeriodsGivesTheOnePeriodResult) {
  std::mt19937_64 random(agc::test::random_seed());
  for (uint16_t channels : {1, 2, 3, 6}) {
    for (uint16_t bits : {16, 32}) {
      SCOPED_TRACE(testing::Message()
                   << channels << " channels, " << bits << " bits");
      const auto periods = random_periods(random);
      // The last period is whatever the listed ones leave over.
      size_t frames = random() % 5;
      for (uint32_t period : periods) frames += period;

      // Uniform full-scale samples keep the overshoot saturating too.
      const int32_t limit = bits == 16 ? 32767 : 2147483647;
      std::uniform_int_distribution<int32_t> sample(-limit - 1, limit);
      std::vector<int32_t> input(frames * channels);
      for (int32_t &value : input) value = sample(random);

      auto whole = new_filter(channels);
      const auto expected = filter_stream(whole.get(), input, channels, bits);
      auto split = new_filter(channels);
      EXPECT_EQ(filter_stream(split.get(), input, channels, bits, periods),
                expected);
      const size_t history = 3 * size_t{channels};
      EXPECT_EQ(bits_of(split->previous_inputs, history),
                bits_of(whole->previous_inputs, history));
      EXPECT_EQ(bits_of(split->previous_outputs, history),
                bits_of(whole->previous_outputs, history));
    }
  }
}

}  // namespace
