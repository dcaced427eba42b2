// SPDX-License-Identifier: BSD-3-Clause
// The filter against a literal, unoptimised form of its definition: whole
// scratch arrays X and Y for the period, and the histories advanced index by
// index.  The filter keeps only a window of locals per channel and runs
// channels in groups; this checks that it computes the same bits for every
// channel count, both widths, any period split and saturating signals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "filter/filter.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "filter_test_support.h"
#include "support/random_seed.h"

namespace {

using agc::test::bits_of;

struct reference_filter {
  float b0, b1, b2, a1, a2;
  std::vector<float> previous_inputs, previous_outputs;

  reference_filter(const filter_state &state, size_t channels)
      : b0(state.numerator[0]),
        b1(state.numerator[1]),
        b2(state.numerator[2]),
        a1(state.denominator[1]),
        a2(state.denominator[2]),
        previous_inputs(state.previous_inputs,
                        state.previous_inputs + 3 * channels),
        previous_outputs(state.previous_outputs,
                         state.previous_outputs + 3 * channels) {}

  template <typename Sample>
  void run(Sample *samples, size_t frames, size_t channels) {
    const size_t total = frames * channels;
    std::vector<float> x(total), y(total);
    // Value k frames back from sample i of the period: from the period
    // itself, or from the newest-first, last-channel-first histories.
    auto back = [&](const std::vector<float> &period,
                    const std::vector<float> &history, size_t i, size_t k) {
      const size_t frame = i / channels, channel = i % channels;
      if (frame >= k) return period[i - k * channels];
      const size_t older = k - frame - 1;  // 0: the newest history frame
      return history[older * channels + (channels - 1 - channel)];
    };
    for (size_t i = 0; i < total; ++i) {
      x[i] = static_cast<float>(samples[i]);
      float acc = +0.0f;
      acc = acc + (x[i] * b0 - back(y, previous_outputs, i, 1) * a1);
      acc = acc + (back(x, previous_inputs, i, 1) * b1 -
                   back(y, previous_outputs, i, 2) * a2);
      y[i] = back(x, previous_inputs, i, 2) * b2 + acc;
      samples[i] = agc::exact::to_sample<Sample>(y[i]);
    }
    const std::vector<float> old_inputs = previous_inputs;
    const std::vector<float> old_outputs = previous_outputs;
    for (size_t p = 0; p < 3 * channels; ++p) {
      previous_inputs[p] = p < total ? x[total - 1 - p] : old_inputs[p - total];
      previous_outputs[p] =
          p < total ? y[total - 1 - p] : old_outputs[p - total];
    }
  }
};

void expect_same_histories(const filter_state &filter,
                           const reference_filter &reference,
                           uint16_t channels) {
  ASSERT_EQ(bits_of(filter.previous_inputs, 3 * size_t{channels}),
            bits_of(reference.previous_inputs));
  ASSERT_EQ(bits_of(filter.previous_outputs, 3 * size_t{channels}),
            bits_of(reference.previous_outputs));
}

template <typename Sample>
void expect_same_as_reference(uint16_t channels, uint32_t rate,
                              std::mt19937_64 &random) {
  constexpr uint16_t bits = sizeof(Sample) * 8;
  auto filter = agc::test::new_filter(channels, rate);
  reference_filter reference(*filter, channels);
  // Periods of every small size, 0 to 2 frames included, and long ones; a
  // full-scale square burst drives the overshoot into saturation.
  std::uniform_int_distribution<uint32_t> period_length(0, 700);
  std::uniform_int_distribution<int64_t> sample(
      std::numeric_limits<Sample>::min(), std::numeric_limits<Sample>::max());
  for (int period = 0; period < 40; ++period) {
    const uint32_t frames =
        period % 4 == 0 ? period_length(random) % 3 : period_length(random);
    std::vector<Sample> samples(size_t{frames} * channels);
    for (size_t i = 0; i < samples.size(); ++i) {
      if (period % 5 == 1)
        samples[i] = (i / channels / 17) % 2 ? std::numeric_limits<Sample>::max()
                                             : std::numeric_limits<Sample>::min();
      else
        samples[i] = static_cast<Sample>(sample(random) >> (period % 3) * 6);
    }
    std::vector<Sample> expected = samples;
    reference.run(expected.data(), frames, channels);
    filter_add_IIR_filter(samples.data(), filter.get(), frames, channels, bits);
    ASSERT_EQ(samples, expected) << "period " << period << ", " << frames
                                 << " frames";
    ASSERT_NO_FATAL_FAILURE(expect_same_histories(*filter, reference, channels));
  }
}

TEST(IirFilterReference, SameBitsForEveryChannelCountWidthAndSplit) {
  std::mt19937_64 random(agc::test::random_seed());
  for (uint32_t rate : {16000u, 48000u}) {
    for (uint16_t channels = 1; channels <= 8; ++channels) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels
                                      << " channels");
      expect_same_as_reference<int16_t>(channels, rate, random);
      expect_same_as_reference<int32_t>(channels, rate, random);
    }
  }
}

// Clicks into long digital silence: after each click the filter's outputs
// decay until single-precision rounding holds them at a subnormal value
// that the recursion gives back unchanged, and from there a silent period
// is passed without running the recursion.  The samples and histories stay
// those of the literal form, in periods of every size, and the filter does
// come to rest, so the short way is taken.
template <typename Sample>
void expect_same_through_clicks(uint16_t channels, uint32_t rate,
                                std::mt19937_64 &random) {
  constexpr uint16_t bits = sizeof(Sample) * 8;
  auto filter = agc::test::new_filter(channels, rate);
  reference_filter reference(*filter, channels);
  std::uniform_int_distribution<uint32_t> period_length(0, 2 * rate / 100);
  bool rested = false;
  for (int click = 0; click < 3; ++click) {
    // Long enough for the decay to reach its resting value: about 0.4 s.
    const uint32_t silence = rate * 6 / 10;
    for (uint32_t done = 0; done < silence;) {
      const uint32_t frames = done % 7 == 0 ? period_length(random) % 3
                                            : period_length(random);
      std::vector<Sample> samples(size_t{frames} * channels, 0);
      if (done == 0 && frames > 0) {
        for (uint16_t c = 0; c < channels; ++c)
          samples[c] = static_cast<Sample>((c % 2 ? -12000 : 20000) *
                                           (bits == 16 ? 1 : 65536));
      }
      std::vector<Sample> expected = samples;
      reference.run(expected.data(), frames, channels);
      filter_add_IIR_filter(samples.data(), filter.get(), frames, channels,
                            bits);
      ASSERT_EQ(samples, expected) << "click " << click << ", " << done
                                   << " frames after it";
      ASSERT_NO_FATAL_FAILURE(
          expect_same_histories(*filter, reference, channels));
      const float y = filter->previous_outputs[0];
      rested |= std::fpclassify(y) == FP_SUBNORMAL &&
                bits_of(&y, 1) == bits_of(filter->previous_outputs + channels, 1);
      done += frames;
    }
  }
  EXPECT_TRUE(rested) << "the filter never came to rest";
}

TEST(IirFilterReference, SameBitsThroughClicksAndLongSilence) {
  std::mt19937_64 random(agc::test::random_seed());
  for (uint32_t rate : {8000u, 16000u, 48000u}) {
    for (uint16_t channels : {1, 2, 3, 5}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels
                                      << " channels");
      expect_same_through_clicks<int16_t>(channels, rate, random);
      expect_same_through_clicks<int32_t>(channels, rate, random);
    }
  }
}

}  // namespace
