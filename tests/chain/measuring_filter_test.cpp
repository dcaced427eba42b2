// SPDX-License-Identifier: BSD-3-Clause
// The filter that measures while it filters, against the plain filter, the
// gain control's peak and a literal form of its mean-square rule over its
// output: the same samples, the same histories, the same peak and every
// channel's mean square to the last bit, for every channel-group shape,
// both widths, empty periods, periods beyond the tabulated weights,
// saturation both ways and silence after a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "agc/level_measurement.h"
#include "filter/filter.h"
#include "measuring_filter.h"
#include "support/random_seed.h"

// The measuring filter exists only with floating-point hardware.
#if !AGC_INTEGER_ARITHMETIC
namespace {

template <typename Sample>
std::vector<double> literal_mean_squares(const std::vector<Sample> &samples,
                                         size_t frames, size_t channels) {
  std::vector<double> mean_squares(channels, 0.0);
  for (size_t c = 0; c < channels; ++c) {
    double count = 1.0;
    for (size_t frame = 0; frame < frames; ++frame) {
      const double x = static_cast<double>(samples[frame * channels + c]);
      mean_squares[c] =
          (x * x) / count + ((count - 1.0) / count) * mean_squares[c];
      count = count + 1.0;
    }
  }
  return mean_squares;
}

template <typename Sample>
void check_periods(uint16_t channels, std::mt19937_64 &random) {
  const uint16_t bits = sizeof(Sample) * 8;
  filter_state *measuring = filter_new_filter_state(channels, 48000);
  filter_state *plain = filter_new_filter_state(channels, 48000);
  // Loud enough that the filter saturates now and then.
  std::uniform_int_distribution<int64_t> value(
      std::numeric_limits<Sample>::min(), std::numeric_limits<Sample>::max());
  // The source is filtered into another buffer, which starts out holding
  // anything but the filtered samples.
  auto check = [&](const std::vector<Sample> &source, size_t frames) {
    std::vector<Sample> expected = source;
    std::vector<Sample> samples(source.size(), Sample{0x5555});
    std::vector<double> mean_squares(channels, -1.0);
    const uint32_t peak = agc::chain::filter_measuring(
        source.data(), samples.data(), measuring,
        static_cast<uint32_t>(frames), channels, bits, mean_squares.data());
    filter_add_IIR_filter(expected.data(), plain,
                          static_cast<uint32_t>(frames), channels, bits);
    ASSERT_EQ(samples, expected) << channels << " channels, " << frames;
    ASSERT_EQ(peak, agc::peak_of(expected.data(), expected.size()))
        << channels << " channels, " << frames << " frames";
    const std::vector<double> literal =
        literal_mean_squares(expected, frames, channels);
    ASSERT_EQ(0, std::memcmp(mean_squares.data(), literal.data(),
                             channels * sizeof(double)))
        << channels << " channels, " << frames << " frames";
    for (size_t i = 0; i < 3u * channels; ++i) {
      ASSERT_EQ(measuring->previous_inputs[i], plain->previous_inputs[i]);
      ASSERT_EQ(measuring->previous_outputs[i], plain->previous_outputs[i]);
    }
  };
  for (size_t frames : {480, 0, 1, 2, 700, 37, 480, 3, 1000}) {
    std::vector<Sample> samples(frames * channels);
    for (Sample &sample : samples) sample = static_cast<Sample>(value(random));
    check(samples, frames);
  }
  // A click, then silence long enough for the filter's outputs to come to
  // rest at a subnormal value, where silent windows are passed through.
  for (int window = 0; window < 60; ++window) {
    std::vector<Sample> samples(480 * size_t{channels}, 0);
    if (window == 0)
      std::fill_n(samples.begin(), channels,
                  std::numeric_limits<Sample>::max() / 2);
    check(samples, 480);
  }
  filter_free_filter_state(plain);
  filter_free_filter_state(measuring);
}

TEST(FilterMeasuring, SameSamplesAndTheMeanSquaresOfTheRule) {
  std::mt19937_64 random(agc::test::random_seed());
  for (uint16_t channels = 1; channels <= 9; ++channels) {
    check_periods<int16_t>(channels, random);
    check_periods<int32_t>(channels, random);
  }
}

}  // namespace
#endif
