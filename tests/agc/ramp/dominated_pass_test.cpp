// SPDX-License-Identifier: BSD-3-Clause
// The looking passes that go by the cuts of the pass before: the ramp's
// passes against the same passes each looking at every frame, and against
// the recursive definition; and the serial sums they jump over.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "exact_arithmetic/exact_arithmetic.h"
#include "ramp/binade_run.h"
#include "ramp/dominated_pass.h"
#include "ramp/pass_cuts.h"
#include "ramp/gain_ramp.h"
#include "ramp/ramp_definition.h"
#include "ramp/ramp_pass.h"
#include "ramp_scratch.h"

namespace {

namespace ramp = agc::ramp;

TEST(GainAfterFrames, IsTheSerialSum) {
  std::mt19937 random(17);
  const float specials[] = {0.0f, -0.0f, 0x1p-24f, 0x1p-25f, 3 * 0x1p-25f,
                            -0x1p-24f, -3 * 0x1p-25f, 1e-40f, -1e-40f,
                            std::numeric_limits<float>::infinity()};
  for (int round = 0; round < 20000; ++round) {
    float gain = std::uniform_real_distribution<float>(-4.0f, 1000.0f)(random);
    if (random() % 8 == 0) gain = std::ldexp(1.0f, static_cast<int>(random() % 20) - 5);
    float increment =
        std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(random),
                   -static_cast<int>(random() % 30));
    if (random() % 10 == 0) increment = specials[random() % 10];
    // An increment of whole or half places of the gain.
    if (random() % 10 == 0)
      increment = std::ldexp(static_cast<float>(static_cast<int>(random() % 7) - 3),
                             std::ilogb(gain) - 24);
    const uint32_t frames = random() % 600;
    float expected = gain;
    for (uint32_t f = 0; f < frames; ++f)
      expected = agc::exact::add(expected, increment);
    const float found = ramp::gain_after_frames(gain, increment, frames);
    ASSERT_EQ(std::bit_cast<uint32_t>(found), std::bit_cast<uint32_t>(expected))
        << "gain " << gain << " increment " << increment << " frames "
        << frames;
  }
}

// The passes as gain_ramp.h lays them out, each looking at every frame.
template <typename Sample>
uint32_t every_frame_passes(const std::vector<Sample> &input,
                            std::vector<Sample> &output, uint32_t first_frame,
                            uint32_t end_frame, float end_gain,
                            float start_gain, uint16_t channels, float clip) {
  uint32_t passes = 0;
  while (end_frame != first_frame) {
    ++passes;
    const ramp::gain_cut cut = ramp::ramp_pass<false, 0>(
        input.data(), output.data(), first_frame, end_frame, end_gain,
        start_gain, channels, clip);
    if (!cut.happened) {
      ramp::ramp_pass<true, 0>(input.data(), output.data(), first_frame,
                               end_frame, end_gain, start_gain, channels, clip);
      break;
    }
    ramp::ramp_run<true, 0>(input.data(), output.data(), cut.frame, end_frame,
                            end_gain, cut.gain_before, cut.increment_before,
                            channels, clip);
    end_frame = cut.frame;
    end_gain = cut.gain;
  }
  return passes;
}

// Peaks that grow, shrink or wander under gains that fall or rise, in
// ranges up to beyond a window, with a few cuts per pass or very many:
// the ramp (with and without a scratch) writes what passes looking at
// every frame write, in as many passes, and what the definition writes
// where its recursion stays small.
template <typename Sample>
void expect_same_as_every_frame(uint32_t seed) {
  std::mt19937 random(seed);
  constexpr bool kWide = sizeof(Sample) == 4;
  const double full_scale = kWide ? 2147483647.0 : 32767.0;
  const float special_gains[] = {0.0f, -0.0f, -3.0f, 0x1p-140f, 1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 std::nanf("")};
  for (int round = 0; round < 400; ++round) {
    const uint16_t channels = static_cast<uint16_t>(
        std::array<int, 5>{1, 2, 2, 3, 5}[random() % 5]);
    const uint32_t lengths[] = {20, 480, 1100};
    const uint32_t frames = 1 + random() % lengths[random() % 3];
    const double period = 3.0 + random() % 60;
    const double growth =
        std::uniform_real_distribution<double>(-3.0, 3.0)(random);
    const bool noisy = random() % 3 == 0;
    std::vector<Sample> input(std::size_t{frames} * channels);
    for (std::size_t i = 0; i < input.size(); ++i) {
      const double t = static_cast<double>(i / channels) / frames;
      double value = full_scale * std::exp(growth * (t - 1.0)) *
                     std::sin(6.2831853 * static_cast<double>(i / channels) /
                                  period +
                              static_cast<double>(i % channels));
      if (noisy)
        value *= std::uniform_real_distribution<double>(0.2, 1.0)(random);
      if (random() % 200 == 0) value = random() % 2 ? full_scale : -full_scale - 1;
      input[i] = static_cast<Sample>(std::clamp(value, -full_scale - 1, full_scale));
    }
    const float clip = static_cast<float>(static_cast<uint32_t>(
        full_scale * (0.3 + 0.9 * (random() % 1000) / 999.0)));
    float start_gain =
        std::uniform_real_distribution<float>(0.5f, 1000.0f)(random);
    float end_gain = std::uniform_real_distribution<float>(0.1f, 20.0f)(random);
    if (random() % 3 == 0) std::swap(start_gain, end_gain);
    if (random() % 15 == 0) start_gain = special_gains[random() % 7];
    if (random() % 15 == 0) end_gain = special_gains[random() % 7];
    const uint32_t first = random() % 4 == 0 ? random() % frames : 0;

    std::vector<Sample> expected(input.size(), 0);
    const uint32_t expected_passes = every_frame_passes(
        input, expected, first, frames, end_gain, start_gain, channels, clip);
    std::vector<Sample> output(input.size(), 0), bare(input.size(), 0);
    ramp_scratch scratch(channels);
    const uint32_t passes = ramp::apply_gain_ramp(
        input.data(), output.data(), first, frames, end_gain, start_gain,
        channels, static_cast<uint32_t>(clip), scratch.get());
    const uint32_t bare_passes = ramp::apply_gain_ramp(
        input.data(), bare.data(), first, frames, end_gain, start_gain,
        channels, static_cast<uint32_t>(clip), nullptr);
    const auto what = [&] {
      return ::testing::Message()
             << "seed " << seed << " round " << round << " frames " << frames
             << " channels " << channels << " gains " << start_gain << " -> "
             << end_gain << " clip " << clip;
    };
    ASSERT_EQ(output, expected) << what();
    ASSERT_EQ(bare, expected) << what();
    ASSERT_EQ(passes, expected_passes) << what();
    ASSERT_EQ(bare_passes, expected_passes) << what();
    // The definition converts no NaN, and its recursion doubles with
    // every cut: short ranges only.
    if (frames - first <= 20 && std::isfinite(start_gain) &&
        std::isfinite(end_gain)) {
      std::vector<Sample> defined(input.size(), 0);
      ramp::defined_ramp(input.data(), defined.data(), first, frames,
                         end_gain, start_gain, channels,
                         static_cast<uint32_t>(clip));
      ASSERT_EQ(output, defined) << what();
    }
  }
}

TEST(DominatedPass, WritesWhatPassesLookingAtEveryFrameWrite) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    expect_same_as_every_frame<int16_t>(seed);
    expect_same_as_every_frame<int32_t>(seed);
  }
}

// Peaks that shrink under a rising ramp: a pass's last cut leaves a gain
// that lifts the next pass's increment above its own, or a cut leaves it
// above the pass before, so the order never holds or is lost on the way;
// and ranges that cut at more frames than a record holds.  The passes then
// look frame by frame from there.
TEST(DominatedPass, LostOrderAndFullRecordsLookFrameByFrame) {
  struct Case {
    const char *what;
    float start_gain, end_gain;
    uint32_t frames, clip_level;
    double (*shape)(uint32_t frame, uint32_t frames);
  };
  const Case cases[] = {
      {"shrinking peaks, rising ramp", 1.0f, 4.0f, 400, 29203,
       [](uint32_t f, uint32_t n) {
         return f % 10 == 9 ? 0.6 * (1 - 0.6 * f / n) : 0.05;
       }},
      {"denser shrinking peaks, rising ramp", 1.0f, 4.0f, 480, 29203,
       [](uint32_t f, uint32_t n) {
         return f % 7 == 6 ? 0.7 * (1 - 0.7 * f / n) : 0.02;
       }},
      {"a hundred growing peaks, falling ramp", 8.0f, 0.5f, 480, 29203,
       [](uint32_t f, uint32_t) {
         return (f % 4 == 0 ? 0.5 : 0.01) * (1.0 + f / 100.0);
       }},
      {"widening tone, constant gain", 4.0f, 4.0f, 480, 29203,
       [](uint32_t f, uint32_t) {
         return 0.3 * std::sin(f * 0.2) * (1 + f / 300.0);
       }},
      {"cut gains near 0", 2.0f, 1.0f, 300, 1,
       [](uint32_t f, uint32_t n) {
         return f % 9 == 0 ? 0.5 * (1 + f / static_cast<double>(n)) : 0.0;
       }},
  };
  for (const Case &c : cases) {
    for (const uint16_t channels : {1, 2, 3}) {
      std::vector<int16_t> input(std::size_t{c.frames} * channels);
      for (uint32_t f = 0; f < c.frames; ++f)
        for (uint16_t ch = 0; ch < channels; ++ch)
          input[std::size_t{f} * channels + ch] = static_cast<int16_t>(
              std::clamp(c.shape(f + ch, c.frames) * 32767.0, -32768.0, 32767.0));
      std::vector<int16_t> expected(input.size()), output(input.size());
      const uint32_t expected_passes = every_frame_passes(
          input, expected, 0, c.frames, c.end_gain, c.start_gain, channels,
          static_cast<float>(c.clip_level));
      ramp_scratch scratch(channels);
      const uint32_t passes = ramp::apply_gain_ramp(
          input.data(), output.data(), 0, c.frames, c.end_gain, c.start_gain,
          channels, c.clip_level, scratch.get());
      EXPECT_EQ(output, expected) << c.what << ", " << channels << " channels";
      EXPECT_EQ(passes, expected_passes)
          << c.what << ", " << channels << " channels";
      EXPECT_GT(expected_passes, 15u) << c.what;
    }
  }
}

// The pass trusts its record only while its own gains and increments stay
// at or below the recorded ones and at or above 0: records that claim less
// than the pass has, at the start, after a cut frame in gain or in
// increment, or a ramp that falls through 0 before the next recorded cut,
// must send it frame by frame, where it finds the cuts the record skips.
TEST(DominatedPass, TrustsTheRecordOnlyWhileBelowIt) {
  std::vector<int16_t> input(120, 100);
  input[10] = 20000;                 // cuts at the gains below
  for (uint32_t f = 60; f < 120; f += 7) input[f] = 12000;
  struct Case {
    const char *what;
    float start_gain, end_gain, start_increment, gain_after, increment_after;
  };
  const float big = 1e30f;
  const Case cases[] = {
      {"increment above the recorded one", 1.0f, 3.0f, 0.0f, big, big},
      {"gain above the recorded one after the cut", 1.0f, 3.0f, big, 0.5f, big},
      {"increment above the recorded one after the cut", 1.0f, 3.0f, big, big,
       -big},
      {"gains through 0 before the next cut", 1.0f, -5.0f, big, big, big},
  };
  for (const Case &c : cases) {
    ramp::pass_cuts before, record;
    before.begin(c.start_increment);
    before.add(10, c.gain_after, c.increment_after);
    before.add(119, big, big);
    const ramp::gain_cut expected = ramp::ramp_pass<false, 0>(
        input.data(), static_cast<int16_t *>(nullptr), 0, 119, c.end_gain,
        c.start_gain, 1, 29203.0f);
    const ramp::gain_cut found = ramp::dominated_looking_pass<1>(
        input.data(), 0, 119, c.end_gain, c.start_gain, 1, 29203.0f, before,
        record);
    ASSERT_TRUE(expected.happened) << c.what;
    EXPECT_GT(expected.frame, 10u) << c.what;
    EXPECT_EQ(found.happened, expected.happened) << c.what;
    EXPECT_EQ(found.frame, expected.frame) << c.what;
    EXPECT_EQ(std::bit_cast<uint32_t>(found.gain_before),
              std::bit_cast<uint32_t>(expected.gain_before))
        << c.what;
    EXPECT_EQ(std::bit_cast<uint32_t>(found.increment_before),
              std::bit_cast<uint32_t>(expected.increment_before))
        << c.what;
    EXPECT_EQ(found.cuts, expected.cuts) << c.what;
  }
}

}  // namespace
