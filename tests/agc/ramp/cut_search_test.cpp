// SPDX-License-Identifier: BSD-3-Clause
// The looking pass that goes by cut thresholds: the thresholds against the
// products, a sequence of cuts against one link at a time, and the pass
// and the ramp against the frame-by-frame passes they replace.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ramp/cut_search.h"
#include "ramp/cut_sequence.h"
#include "ramp/cut_thresholds.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "ramp/gain_ramp.h"
#include "ramp/ramp_pass.h"
#include "ramp_scratch.h"

namespace {

namespace ramp = agc::ramp;

// Takes the gain as a bit pattern so that callers can step to the neighbouring float by adding or
// subtracting 1, and decides through the exact product, rounded to single precision, rather than
// through a quotient.
bool cuts(float magnitude, uint32_t gain_bits, float clip_level) {
  return agc::exact::magnitude_exceeds(
      agc::exact::multiply(magnitude, std::bit_cast<float>(gain_bits)),
      clip_level);
}

// The gain at the threshold must cut and the gain one bit pattern below must not. As the product
// does not fall when a positive gain rises, these two checks pin the threshold to the last place.
TEST(CutSearchThreshold, IsTheSmallestGainThatCuts) {
  const float clips[] = {0.0f, 1.0f, 29203.0f, 32767.0f, 40000.0f,
                         1913946815.0f, 2147483648.0f, 4294967296.0f};
  std::vector<float> magnitudes = {1.0f, 2.0f, 3.0f, 6.0f, 29203.0f,
                                   32767.0f, 32768.0f, 2147483648.0f};
  std::mt19937 random(11);
  // Magnitudes run from 1 to 2147483647. The cast keeps 24 significant bits, so the largest of
  // them round up to 2^31, the magnitude of INT32_MIN. The second batch stays within 32768, where
  // the cast is exact.
  for (int i = 0; i < 2000; ++i)
    magnitudes.push_back(static_cast<float>(1 + random() % 2147483647u));
  for (int i = 0; i < 2000; ++i)
    magnitudes.push_back(static_cast<float>(1 + random() % 32768u));
  for (float clip : clips) {
    for (float magnitude : magnitudes) {
      // The quotient is rounded, so its product with the magnitude can land on either side of the
      // clip level. It is only the starting point from which the threshold is found.
      const float cut_gain = std::fabs(clip / magnitude);
      const uint32_t threshold =
          ramp::cut_threshold_bits(magnitude, cut_gain, clip);
      ASSERT_TRUE(cuts(magnitude, threshold, clip))
          << magnitude << " at clip " << clip;
      // A threshold of 0 has no pattern below it: subtracting 1 would wrap to 0xFFFFFFFF, which is
      // a NaN.
      ASSERT_TRUE(threshold == 0 || !cuts(magnitude, threshold - 1, clip))
          << magnitude << " at clip " << clip;
    }
  }
}

// The sequence four links at a time against one link at a time, with each
// frame's entry set just at, above or below the gain that reaches it, so
// that every lane and the tails decide on the last place; some gains equal
// to the end gain, and some rounds at scales where a difference of gains
// would leave the normal range.
TEST(CutSearchSequence, EndsWhereTheFirstLinkFails) {
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    ramp::cut_thresholds<1, 64> at;
    // The arrays are indexed from the first frame while sequence_end takes and returns frame
    // numbers, so a first frame other than 0 shows up a mix of the two.
    at.first_frame = random() % 3;
    const uint32_t frames = 2 + random() % 40;
    const uint32_t end_frame = at.first_frame + frames;
    // At 2^-120 the gains lie near the smallest normal 2^-126, so a small difference is subnormal.
    // At 2^118 the largest gain is about 1000 * 2^118 = 3.32e38, just under the largest float,
    // 3.40e38.
    const int scale = round % 10 == 0 ? -120 : round % 10 == 1 ? 118 : 0;
    const float end_gain = std::ldexp(
        std::uniform_real_distribution<float>(0.5f, 50.0f)(random), scale);
    std::uniform_real_distribution<float> gain_of(1.0f, 1000.0f);
    for (uint32_t i = 0; i < frames; ++i) {
      at.sequence_gain[i] =
          random() % 20 == 0 ? end_gain : std::ldexp(gain_of(random), scale);
      // The structure is built by hand here instead of by fill, so where links carry bounds their
      // state has to be set by hand too.
      if constexpr (AGC_INTEGER_ARITHMETIC)
        at.bound[i].state = ramp::link_bound::kUnknown;
    }
    at.sequence_entry[0] = 1;
    for (uint32_t i = 0; i + 1 < frames; ++i) {
      // One link: the ramp restarts from this frame's own gain and takes one step of what remains
      // to the end gain. With gain 10, end gain 4 and 3 frames left, the next frame is reached at
      // 10 - 6 / 3 = 8.
      const float gain = at.sequence_gain[i];
      const float reached = agc::exact::add(
          gain, (end_gain - gain) / static_cast<float>(frames - i));
      // Five of the seven choices put the entry exactly on the gain that reaches it, and the
      // others one bit pattern to either side, so a result wrong by one place changes the outcome.
      const int32_t offsets[] = {-1, 0, 0, 0, 0, 0, 1};
      at.sequence_entry[i + 1] =
          std::bit_cast<int32_t>(reached) + offsets[random() % 7];
      // The bit pattern of positive infinity, above that of every finite gain, replaces the near
      // miss set just before.
      if (random() % 50 == 0) at.sequence_entry[i + 1] = 0x7F800000;
    }
    // Each link starts from the stored gain of its frame, not from the gain the previous link
    // reached. The walk stops at the first link that fails, or at the last frame when none does.
    uint32_t expected = 0;
    while (expected + 1 < frames &&
           ramp::continues_sequence(
               agc::exact::add(at.sequence_gain[expected],
                               (end_gain - at.sequence_gain[expected]) /
                                   static_cast<float>(frames - expected)),
               at.sequence_entry[expected + 1]))
      ++expected;
    ASSERT_EQ(ramp::sequence_end(at, at.first_frame, end_frame, end_gain),
              at.first_frame + expected)
        << "round " << round;
  }
}

// The search against the frame-by-frame looking pass, on one range.
template <uint16_t Channels, typename Sample>
void expect_same_last_cut(const std::vector<Sample> &input, uint32_t first,
                          uint32_t end, float end_gain, float start_gain,
                          float clip_level, const char *what) {
  ramp::cut_thresholds<Channels> thresholds;
  thresholds.fill(input.data(), first, end, clip_level);
  // The looking pass writes no samples, so it needs no output. The cast gives the null pointer the
  // type from which Sample is deduced.
  const ramp::gain_cut expected = ramp::ramp_pass<false, Channels>(
      input.data(), static_cast<Sample *>(nullptr), first, end, end_gain,
      start_gain, Channels, clip_level);
  const ramp::gain_cut found = ramp::search_last_cut(
      input.data(), thresholds, first, end, end_gain, start_gain, clip_level);
  // A failed ASSERT leaves only this helper, so the caller has to ask for failures itself. Without
  // a cut the other fields are not compared.
  ASSERT_EQ(found.happened, expected.happened) << what;
  if (!expected.happened) return;
  EXPECT_EQ(found.frame, expected.frame) << what;
  // Bits are compared because the special gains include NaN, which is unequal to itself, and -0.0,
  // which == would accept for 0.0.
  EXPECT_EQ(std::bit_cast<uint32_t>(found.gain),
            std::bit_cast<uint32_t>(expected.gain))
      << what;
  EXPECT_EQ(std::bit_cast<uint32_t>(found.gain_before),
            std::bit_cast<uint32_t>(expected.gain_before))
      << what;
  EXPECT_EQ(std::bit_cast<uint32_t>(found.increment_before),
            std::bit_cast<uint32_t>(expected.increment_before))
      << what;
}

// Rising and falling tones, noise and steps under gains from the ceiling
// down, up, and through the odd values the C entry accepts.
template <uint16_t Channels, typename Sample>
void expect_search_matches_looking_pass(uint32_t seed) {
  std::mt19937 random(seed);
  constexpr bool kWide = sizeof(Sample) == 4;
  const double full_scale = kWide ? 2147483647.0 : 32767.0;
  const float special_gains[] = {0.0f, -0.0f, -3.0f, 0x1p-140f, 1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 std::nanf("")};
  for (int round = 0; round < 100; ++round) {
    // At least one frame, since the count is a divisor in t and in the choice of the first frame
    // below.
    const uint32_t frames = 1 + random() % ramp::kCutSearchFrames;
    std::vector<Sample> input(std::size_t{frames} * Channels);
    const double rise = std::uniform_real_distribution<double>(0, 3)(random);
    const double period = 4.0 + random() % 400;
    for (std::size_t i = 0; i < input.size(); ++i) {
      const double t = static_cast<double>(i / Channels) / frames;
      // An exponent near 0 gives a level tone and one near 3 a late, steep rise. Adding the
      // channel number to the phase makes the samples of a frame differ, so either channel may be
      // the one that cuts.
      double value = full_scale * std::pow(t, rise) *
                     std::sin(6.2831853 * static_cast<double>(i / Channels) /
                              period + static_cast<double>(i % Channels));
      if (random() % 3 == 0) value *= 0.001;
      // The negative peak is one beyond the positive one, as in -32768 against 32767, and still
      // fits the sample type.
      if (random() % 40 == 0) value = random() % 2 ? full_scale : -full_scale - 1;
      if (random() % 60 == 0) value = 0.0;
      input[i] = static_cast<Sample>(value);
    }
    // From 0.3 to 1.2 times full scale: for 16 bits, 9830 to 39320, so some levels lie above any
    // sample. The 32-bit maximum, about 2.58e9, still fits uint32_t.
    const float clip = static_cast<float>(static_cast<uint32_t>(
        full_scale * (0.3 + 0.9 * (random() % 1000) / 999.0)));
    float start_gain = std::uniform_real_distribution<float>(0.5f, 1000.0f)(random);
    float end_gain = std::uniform_real_distribution<float>(0.0f, 20.0f)(random);
    // The swap comes before the special values are drawn, so these can land on either end of a
    // rising or a falling ramp, or on both.
    if (random() % 4 == 0) std::swap(start_gain, end_gain);
    if (random() % 10 == 0) start_gain = special_gains[random() % 7];
    if (random() % 10 == 0) end_gain = special_gains[random() % 7];
    const uint32_t first = random() % 4 == 0 ? random() % frames : 0;
    expect_same_last_cut<Channels>(input, first, frames, end_gain, start_gain,
                                   clip, "random range");
    // Stops at the first bad round and names what is needed to repeat it. The failure flag belongs
    // to the whole test, so later calls also stop after their first round.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "seed " << seed << " round " << round << " frames "
                    << frames << " gains " << start_gain << " -> " << end_gain
                    << " clip " << clip;
      return;
    }
  }
}

TEST(CutSearch, FindsTheLastCutOfTheFrameByFramePass) {
  for (uint32_t seed = 1; seed <= 2; ++seed) {
    expect_search_matches_looking_pass<1, int16_t>(seed);
    expect_search_matches_looking_pass<2, int16_t>(seed);
    expect_search_matches_looking_pass<1, int32_t>(seed);
    expect_search_matches_looking_pass<2, int32_t>(seed);
  }
}

}  // namespace

// Ranges that cut at frame after frame, pass after pass, as onsets at the
// gain ceiling do: the ramp that looks by thresholds, sequences and runs
// writes what the frame-by-frame passes (any channel count) write.
template <uint16_t Channels, typename Sample>
void expect_same_as_frame_by_frame(const std::vector<Sample> &input,
                                   float start_gain, float end_gain,
                                   uint32_t clip_level, const char *what) {
  const auto frames = static_cast<uint32_t>(input.size() / Channels);
  std::vector<Sample> expected(input.size()), output(input.size());
  // The reference takes its channel count at run time, and both outputs start as zeros, so a
  // sample left unwritten by just one side shows unless its value is 0.
  const uint32_t expected_passes = ramp::ramp_passes<0>(
      input.data(), expected.data(), 0, frames, end_gain, start_gain,
      Channels, static_cast<float>(clip_level), nullptr);
  ramp_scratch scratch(Channels);
  const uint32_t passes = ramp::apply_gain_ramp(
      input.data(), output.data(), 0, frames, end_gain, start_gain, Channels,
      clip_level, scratch.get());
  EXPECT_EQ(output, expected) << what;
  // Equal samples alone would not show a pass too many or too few.
  EXPECT_EQ(passes, expected_passes) << what;
}

// Clamps before the cast, as converting a double outside the sample's range is undefined. The cast
// truncates: 0.5 becomes 16383 in 16 bits, and -1.0 becomes -32767, not -32768.
template <typename Sample>
Sample scaled(double value) {
  const double full = sizeof(Sample) == 2 ? 32767.0 : 2147483647.0;
  return static_cast<Sample>(std::clamp(value * full, -full - 1, full));
}

TEST(CutSearch, OnsetsAtTheGainCeilingWriteWhatFrameByFramePassesWrite) {
  struct Onset {
    const char *what;
    double (*left)(uint32_t frame);
    double (*right)(uint32_t frame);
  };
  // A quarter period is 400 frames, so the magnitude rises through the whole short range and most
  // of the long one. Frame 1 is already 64 in 16 bits, which a gain near 1000 takes far past
  // 29203.
  const auto slow_rise = [](uint32_t f) {
    return 0.5 * std::sin(6.2831853 * 30.0 * f / 48000.0);
  };
  const auto fading_tone = [](uint32_t f) {
    return std::min(1.0, f / 300.0) * 0.5 *
           std::sin(6.2831853 * 700.0 * f / 16000.0);
  };
  // Steps through 0 to 12 places of 16 bits. Even 12 * 1000 stays below 29203, so this channel
  // does not cut and the other one decides.
  const auto floor = [](uint32_t f) { return ((f * 7919) % 13) / 32767.0; };
  const auto silent = [](uint32_t) { return 0.0; };
  // The envelope grows by 1.2 % a frame and would reach the cap of 1.0 only after some 714 frames,
  // so peaks keep growing to the end of both ranges.
  const auto howl = [](uint32_t f) {
    return std::min(1.0, 2e-4 * std::pow(1.012, f)) *
           std::sin(6.2831853 * 2500.0 * f / 48000.0);
  };
  // From frame 40 on, 29203 / 32767 = 0.891 is below both end gains. After a cut the gain climbs
  // again, so the following frames cut too.
  const auto full_step = [](uint32_t f) { return f < 40 ? 0.0 : -1.0; };
  const Onset onsets[] = {
      {"slow rise, quiet right", slow_rise, floor},
      {"quiet left, slow rise", floor, slow_rise},
      {"slow rise in both", slow_rise, slow_rise},
      {"silent left, slow rise", silent, slow_rise},
      {"slow rise, fading tone", slow_rise, fading_tone},
      {"fading tone, quiet right", fading_tone, floor},
      {"howl, slow rise", howl, slow_rise},
      {"full-scale step, floor", full_step, floor},
  };
  for (const Onset &onset : onsets) {
    // 160 divides evenly into blocks of 4, 8 or 16 frames, while 479 leaves a remainder in each.
    for (const uint32_t frames : {160u, 479u}) {
      std::vector<int16_t> mono16(frames), stereo16(2 * frames);
      std::vector<int32_t> mono32(frames), stereo32(2 * frames);
      for (uint32_t f = 0; f < frames; ++f) {
        mono16[f] = scaled<int16_t>(onset.left(f));
        mono32[f] = scaled<int32_t>(onset.left(f));
        stereo16[2 * f] = scaled<int16_t>(onset.left(f));
        stereo16[2 * f + 1] = scaled<int16_t>(onset.right(f));
        stereo32[2 * f] = scaled<int32_t>(onset.left(f));
        stereo32[2 * f + 1] = scaled<int32_t>(onset.right(f));
      }
      for (const float end_gain : {1.0f, 8.37482f}) {
        expect_same_as_frame_by_frame<1>(mono16, 1000.0f, end_gain, 29203,
                                         onset.what);
        expect_same_as_frame_by_frame<2>(stereo16, 1000.0f, end_gain, 29203,
                                         onset.what);
        // The 32-bit clip level is about the same fraction of full scale, 0.891, as 29203 is of
        // 32767, so both sample widths meet the same onsets.
        expect_same_as_frame_by_frame<1>(mono32, 1000.0f, end_gain,
                                         1913946815u, onset.what);
        expect_same_as_frame_by_frame<2>(stereo32, 1000.0f, end_gain,
                                         1913946815u, onset.what);
      }
    }
  }
}
