// SPDX-License-Identifier: BSD-3-Clause
// Whatever the signal and however it is cut into periods, no output sample
// exceeds the clip level: exactly for 16-bit samples, within one
// single-precision rounding step of the product for 32-bit samples.  Each
// period is high-pass filtered first, as the plugin does, so the gain control
// sees the filter's overshoot of full-scale steps too.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "agc_fixture.h"
#include "filter/filter.h"
#include "test_signals.h"

namespace {

using agc_test::GainControl;
using agc_test::Signal;

// The cut gain clip / x times x may round up to the next float above the
// clip level; for 16-bit samples that still truncates to the clip level.
int64_t output_limit(uint32_t clip_level) {
  const float clip = static_cast<float>(clip_level);
  return static_cast<int64_t>(std::nextafter(clip, 2.0f * clip));
}

template <typename Sample>
void expect_within_clip_level(Signal signal, uint32_t rate, uint16_t channels,
                              uint32_t seed) {
  std::mt19937 random(seed);
  GainControl agc(rate, sizeof(Sample) * 8, channels);
  const int64_t limit = sizeof(Sample) == 2 ? agc.params->clip_level
                                            : output_limit(agc.params->clip_level);
  filter_state *filter = filter_new_filter_state(channels, rate);
  std::vector<Sample> input = agc_test::to_samples<Sample>(
      agc_test::generate(signal, rate, channels, 3 * rate, random), random);
  std::vector<Sample> output(input.size());
  const std::size_t frames = input.size() / channels;
  int64_t loudest = 0;
  for (std::size_t first = 0; first < frames;) {
    const uint32_t period = static_cast<uint32_t>(
        std::min<std::size_t>(agc_test::next_period_size(random), frames - first));
    const std::size_t offset = first * channels;
    filter_add_IIR_filter(input.data() + offset, filter, period, channels,
                          sizeof(Sample) * 8);
    agc.run(input.data() + offset, output.data() + offset, period);
    first += period;
  }
  filter_free_filter_state(filter);
  for (Sample sample : output)
    loudest = std::max<int64_t>(loudest, std::abs(int64_t{sample}));
  EXPECT_LE(loudest, limit) << "signal " << int(signal) << ", rate " << rate
                            << ", " << channels << " channels, seed " << seed;
}

class ClipInvariant : public testing::TestWithParam<Signal> {};

TEST_P(ClipInvariant, NoSampleAboveTheClipLevel) {
  uint32_t seed = 100 * static_cast<uint32_t>(GetParam());
  for (uint32_t rate : {48000u, 44100u, 16000u, 8000u}) {
    for (uint16_t channels : {1, 2, 3}) {
      expect_within_clip_level<int16_t>(GetParam(), rate, channels, ++seed);
      expect_within_clip_level<int32_t>(GetParam(), rate, channels, ++seed);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, ClipInvariant,
                         testing::ValuesIn(agc_test::kAllSignals),
                         [](const testing::TestParamInfo<Signal> &param) {
                           return agc_test::name_of(param.param);
                         });

TEST(ClipAllowance, ThirtyTwoBitAllowanceIsOneRoundingStep) {
  EXPECT_EQ(output_limit(1913946815u), 1913946880);
  EXPECT_EQ(output_limit(29203u), 29203);
}

}  // namespace
