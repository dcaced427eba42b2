// SPDX-License-Identifier: BSD-3-Clause
// The clipping-safe gain ramp: worked examples, equality with the ramp
// as the plain recursion it is defined by (ramp_definition.h), and its
// cost bound.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "agc/agc_unexported.h"
#include "ramp/gain_ramp.h"
#include "ramp/ramp_definition.h"
#include "ramp_scratch.h"

namespace {

constexpr uint32_t kClip16 = 29203;

template <typename Sample>
std::vector<Sample> ramp(const std::vector<Sample> &input, uint16_t channels,
                         float start_gain, float end_gain,
                         uint32_t clip_level) {
  std::vector<Sample> output(input.size(), 0);
  const uint32_t frames = static_cast<uint32_t>(input.size() / channels);
  ramp_scratch scratch(channels);
  agc_apply_gain_ramp(input.data(), output.data(), 0, frames, end_gain,
                      start_gain, channels, sizeof(Sample) * 8, clip_level,
                      scratch.get());
  return output;
}

TEST(AgcApplyGainRamp, WorkedExamples) {
  struct Case {
    const char *what;
    std::vector<int16_t> input;
    float start_gain, end_gain;
    uint32_t clip_level;
    std::vector<int16_t> output;
  };
  const Case cases[] = {
      {"plain ramp", {1000, 1000, 1000, 1000}, 1.0f, 2.0f, 32767,
       {1250, 1500, 1750, 2000}},
      // Frame 0 is first written as 1750, then re-planned to the cut gain
      // 29203 / 20000; the rest ends one increment short of 1.0.
      {"cut at frame 1", {1000, 20000, 1000, 1000}, 2.0f, 1.0f, kClip16,
       {1460, 29203, 1306, 1153}},
      {"-32768 at unity gain", {-32768}, 1.0f, 1.0f, kClip16, {-29203}},
      {"cut in the first frame", {30000, 100}, 1.0f, 1.0f, kClip16,
       {29203, 98}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ramp(c.input, 1, c.start_gain, c.end_gain, c.clip_level),
              c.output)
        << c.what;
  }
}

TEST(AgcApplyGainRamp, CutOnLaterChannelKeepsEarlierChannelsOfTheFrame) {
  // Stereo: the right sample of frame 1 cuts; the left one keeps gain 1.5.
  const std::vector<int16_t> input = {1000, 1000, 1000, 20000};
  const std::vector<int16_t> output = ramp(input, 2, 1.0f, 2.0f, kClip16);
  EXPECT_EQ(output[2], 2000);
  EXPECT_EQ(output[3], 29203);
  EXPECT_EQ(output[0], 1460);  // re-planned toward the cut gain
  EXPECT_EQ(output[1], 1460);
}

TEST(AgcApplyGainRamp, FullScale32BitClipRoundsUpAndSaturates) {
  // float(2147483647) is 2^31: an output reaching it is written as INT32_MAX.
  const std::vector<int32_t> input = {-2147483647 - 1, 2147483647, 1 << 30};
  const std::vector<int32_t> output =
      ramp(input, 1, 1.0f, 1.0f, 2147483647u);
  EXPECT_EQ(output, (std::vector<int32_t>{-2147483647 - 1, 2147483647,
                                          1 << 30}));
  EXPECT_EQ(ramp(std::vector<int32_t>{1 << 30}, 1, 2.0f, 2.0f, 2147483647u),
            std::vector<int32_t>{2147483647});
}

TEST(AgcApplyGainRamp, SixteenBitOverflowAboveFullScaleClipSaturates) {
  // A clip level above 16-bit full scale lets 30000 * 1.2 through the guard;
  // it is written as 32767, not wrapped to a negative sample.
  EXPECT_EQ(ramp(std::vector<int16_t>{30000, -30000}, 1, 1.2f, 1.2f, 40000),
            (std::vector<int16_t>{32767, -32768}));
}

TEST(AgcApplyGainRamp, EmptyRangeOrNoChannelsWritesNothing) {
  const std::vector<int16_t> input = {1000, 1000};
  std::vector<int16_t> output = {7, 7};
  agc_apply_gain_ramp(input.data(), output.data(), 1, 1, 2.0f, 1.0f, 1, 16,
                      kClip16, nullptr);
  agc_apply_gain_ramp(input.data(), output.data(), 0, 2, 2.0f, 1.0f, 0, 16,
                      kClip16, nullptr);
  EXPECT_EQ(output, (std::vector<int16_t>{7, 7}));
}

TEST(AgcApplyGainRamp, WritesOnlyItsRangeWithPeriodIndexing) {
  const std::vector<int16_t> input = {1000, 1000, 1000, 1000, 1000, 1000};
  std::vector<int16_t> output(6, 7);
  agc_apply_gain_ramp(input.data(), output.data(), 2, 4, 3.0f, 1.0f, 1, 16,
                      kClip16, nullptr);
  EXPECT_EQ(output, (std::vector<int16_t>{7, 7, 2000, 3000, 7, 7}));
}

// Random ramps, many of them clipping at many frames, in both layouts, for
// the channel counts the ramp takes in blocks and one it takes frame by
// frame, with clip levels up to above full scale: the product's ramp writes
// exactly what the recursive definition writes.
template <typename Sample>
void expect_same_as_reference(uint32_t seed, uint32_t max_frames,
                              bool clip_heavy) {
  std::mt19937 random(seed);
  const bool wide = std::is_same_v<Sample, int32_t>;
  const uint32_t full_scale = wide ? 2147483647u : 32767u;
  for (int round = 0; round < 300; ++round) {
    const uint16_t channels = 1 + random() % 3;
    const uint32_t frames = 1 + random() % max_frames;
    const uint32_t clip_level =
        static_cast<uint32_t>(full_scale * (0.3 + 0.9 * (random() % 1000) / 999.0));
    std::uniform_real_distribution<float> gain_of(0.0f, clip_heavy ? 40.0f : 1.5f);
    const float start_gain = gain_of(random);
    const float end_gain = gain_of(random);
    std::vector<Sample> input(std::size_t{frames} * channels);
    const double ceiling = wide ? 2147483647.0 : 32767.0;
    const double scale = (random() % 4 == 0) ? ceiling : ceiling / 50;
    for (std::size_t i = 0; i < input.size(); ++i) {
      const double shape = random() % 2 ? std::sin(0.05 * double(i)) : 1.0;
      const double noise = std::uniform_real_distribution<double>(-1, 1)(random);
      double value = scale * shape * noise;
      if (random() % 50 == 0) value = random() % 2 ? ceiling : -ceiling - 1;
      input[i] = static_cast<Sample>(value);
    }
    std::vector<Sample> expected(input.size(), 0);
    const uint64_t reference_passes = agc::ramp::defined_ramp(
        input.data(), expected.data(), 0, frames, end_gain, start_gain,
        channels, clip_level);
    std::vector<Sample> output(input.size(), 0);
    ramp_scratch scratch(channels);
    const uint32_t passes = agc::ramp::apply_gain_ramp(
        input.data(), output.data(), 0, frames, end_gain, start_gain, channels,
        clip_level, scratch.get());
    ASSERT_EQ(output, expected)
        << "seed " << seed << " round " << round << " frames " << frames
        << " channels " << channels << " gains " << start_gain << " -> "
        << end_gain << " clip " << clip_level;
    EXPECT_LE(passes, frames);
    EXPECT_LE(passes, reference_passes);
  }
}

TEST(AgcApplyGainRamp, SameOutputAsTheRecursiveDefinition) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    expect_same_as_reference<int16_t>(seed, 480, false);
    expect_same_as_reference<int32_t>(seed, 480, false);
    expect_same_as_reference<int16_t>(seed, 18, true);
    expect_same_as_reference<int32_t>(seed, 18, true);
  }
}

// A magnitude that rises in every frame, at a gain far above what the clip
// level allows, cuts at nearly every frame of every re-plan: the recursive
// definition's passes grow exponentially with the frame count.
std::vector<int16_t> rising(uint32_t frames) {
  std::vector<int16_t> input(frames);
  for (uint32_t f = 0; f < frames; ++f)
    input[f] = static_cast<int16_t>(30 + 60 * f);
  return input;
}

TEST(AgcApplyGainRamp, WorstCaseTakesAtMostOnePassPerFrame) {
  const std::vector<int16_t> small = rising(16);
  std::vector<int16_t> expected(small.size()), output(small.size());
  const uint64_t reference_passes = agc::ramp::defined_ramp(
      small.data(), expected.data(), 0, 16, 1000.0f, 1000.0f, 1, kClip16);
  ramp_scratch scratch(1);
  const uint32_t passes =
      agc::ramp::apply_gain_ramp(small.data(), output.data(), 0, 16, 1000.0f,
                                 1000.0f, 1, kClip16, scratch.get());
  EXPECT_EQ(output, expected);
  EXPECT_GT(reference_passes, uint64_t{1} << 14);
  EXPECT_LE(passes, 16u);
  EXPECT_GE(passes, 14u);

  const std::vector<int16_t> window = rising(480);
  std::vector<int16_t> window_output(window.size());
  const uint32_t window_passes = agc::ramp::apply_gain_ramp(
      window.data(), window_output.data(), 0, 480, 1000.0f, 1000.0f, 1,
      kClip16, scratch.get());
  EXPECT_LE(window_passes, 480u);
  EXPECT_GE(window_passes, 430u);
}

TEST(AgcApplyGainRamp, ToneAtTheGainCeilingStaysBounded) {
  // 441 frames of a 2 kHz tone at 44.1 kHz arriving at a gain of 1000: the
  // recursive definition needs millions of passes here.
  std::vector<int16_t> tone(441);
  for (std::size_t f = 0; f < tone.size(); ++f)
    tone[f] = static_cast<int16_t>(20000.0 * std::sin(2.0 * std::numbers::pi * 2000.0 *
                                                      double(f) / 44100.0));
  std::vector<int16_t> output(tone.size());
  const float end_gain = 29203.0f / 20000.0f;
  ramp_scratch scratch(1);
  const uint32_t passes =
      agc::ramp::apply_gain_ramp(tone.data(), output.data(), 0, 441, end_gain,
                                 1000.0f, 1, kClip16, scratch.get());
  EXPECT_LE(passes, 441u);
  for (int16_t sample : output) EXPECT_LE(std::abs(sample), 29203);
}

// Ramps that cross powers of two up and down, step by ties (odd multiples
// of half a last place, which round by the parity of the gain), by less
// than half a place, through zero and among subnormal gains: the gains
// taken from runs of bits within a binade are the serial sums.
TEST(AgcApplyGainRamp, GainsAcrossBinadesAndTiesAreTheSerialSums) {
  struct Case {
    const char *what;
    float start_gain, end_gain;
  };
  const Case cases[] = {
      {"rising across 2", 1.9f, 2.1f},
      {"falling across 2", 2.1f, 1.9f},
      {"falling through binades", 1000.0f, 1.5f},
      {"rising through binades", 0.01f, 900.0f},
      {"steps of one and a half places", 1.0f, 1.0f + 480 * 3 * 0x1p-24f},
      {"steps of half a place", 1.0f, 1.0f + 480 * 0x1p-24f},
      {"falling by half places", 2.0f - 0x1p-22f, 2.0f - 0x1p-22f - 480 * 0x1p-24f},
      {"steps below half a place", 1.5f, 1.5f + 480 * 0x1p-26f},
      {"from a power of two, falling", 4.0f, 3.0f},
      {"constant at a power of two", 8.0f, 8.0f},
      {"through zero", -2.0f, 2.0f},
      {"negative gains", -3.0f, -1.0f},
      {"from zero", 0.0f, 0.001f},
      {"subnormal gains", 1e-40f, 1e-38f},
  };
  std::mt19937 random(3);
  for (const Case &c : cases) {
    for (const uint16_t channels : {1, 2, 3}) {
      for (const uint32_t frames : {480u, 477u}) {
        std::vector<int16_t> input16(std::size_t{frames} * channels);
        std::vector<int32_t> input32(input16.size());
        for (std::size_t i = 0; i < input16.size(); ++i) {
          input16[i] = static_cast<int16_t>(static_cast<int>(random() % 31) - 15);
          input32[i] = static_cast<int32_t>(random() % 2000001) - 1000000;
        }
        std::vector<int16_t> expected16(input16.size());
        std::vector<int32_t> expected32(input32.size());
        agc::ramp::defined_ramp(input16.data(), expected16.data(), 0, frames,
                                c.end_gain, c.start_gain, channels, kClip16);
        agc::ramp::defined_ramp(input32.data(), expected32.data(), 0, frames,
                                c.end_gain, c.start_gain, channels,
                                2147483647u);
        EXPECT_EQ(ramp(input16, channels, c.start_gain, c.end_gain, kClip16),
                  expected16)
            << c.what << ", " << channels << " channels";
        EXPECT_EQ(ramp(input32, channels, c.start_gain, c.end_gain,
                       2147483647u),
                  expected32)
            << c.what << ", " << channels << " channels, 32-bit";
      }
    }
  }
}

}  // namespace
