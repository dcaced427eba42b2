// SPDX-License-Identifier: BSD-3-Clause
// The gain control against a literal form of its definition: each
// channel's mean square by the running rule with its divisions, each running
// average on its own, and the history moved before the new average is taken
// (the ramp is checked against its recursion on its own).  The gain control
// measures channels side by side, reads the rule's weights from tables and
// takes the three averages in one pass; this checks that it computes the
// same bits on long streams cut into random periods, for channel counts up
// to eight, both widths, and rates whose windows lie inside and beyond the
// tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "agc/agc.h"
#include "agc/agc_unexported.h"
#include "agc/level_measurement.h"
#include "agc_fixture.h"
#include "support/random_seed.h"
#include "test_signals.h"

namespace {

using agc_test::GainControl;

uint32_t to_uint32(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 4294967296.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

template <typename Sample>
uint32_t magnitude_of(Sample sample) {
  return sample < 0 ? 0u - static_cast<uint32_t>(sample)
                    : static_cast<uint32_t>(sample);
}

uint32_t average_of(const uint32_t *entries, uint32_t count) {
  uint32_t a = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const float kept = (static_cast<float>(i) / static_cast<float>(i + 1)) *
                       static_cast<float>(a);
    const float added =
        static_cast<float>(entries[i]) / static_cast<float>(i + 1);
    a = to_uint32(kept + added);
  }
  return a;
}

// The peak and RMS of frames [first, end), channel by channel.
template <typename Sample>
agc::window_levels reference_levels(const Sample *input, uint32_t first,
                                   uint32_t end, uint16_t channels) {
  uint32_t peak = 0, rms = 0;
  for (uint32_t i = first * channels; i < end * channels; ++i)
    peak = std::max(peak, magnitude_of(input[i]));
  for (uint16_t c = 0; c < channels; ++c) {
    double n = 1.0, m = 0.0;
    for (uint32_t f = first; f < end; ++f) {
      const double x = static_cast<double>(input[f * channels + c]);
      m = (x * x) / n + ((n - 1.0) / n) * m;
      n = n + 1.0;
    }
    rms = std::max(rms, to_uint32(std::sqrt(m)));
  }
  return agc::window_levels{peak, rms};
}

// One window, step by step as defined.
template <typename Sample>
void reference_window(const Sample *input, Sample *output, uint32_t first,
                      uint32_t end, const agc_user_input &p, agc_state &s,
                      const pcm_settings &settings) {
  const uint16_t channels = settings.channels;
  const float start_gain = s.gain;
  const agc::window_levels levels =
      reference_levels(input, first, end, channels);
  const uint32_t peak = levels.peak, rms = levels.rms;
  uint32_t previous_peak = 0, previous_rms = 0;
  if (s.filled_windows != 0) {
    previous_peak = average_of(s.base_peak, s.filled_windows);
    previous_rms = average_of(s.base_rms, s.filled_windows);
  }
  uint32_t mode, windows;
  if (peak < p.threshold) {
    mode = AGC_GAIN_MODE_BELOW_THRESHOLD, windows = p.below_threshold_windows;
  } else if (peak > p.target_level) {
    mode = AGC_GAIN_MODE_ABOVE_TARGET, windows = p.above_target_windows;
  } else if (peak < p.target_level) {
    mode = AGC_GAIN_MODE_BELOW_TARGET, windows = p.below_target_windows;
  } else {
    mode = AGC_GAIN_MODE_SETTLED, windows = 0;
  }
  const double headroom =
      previous_peak == 0 ? static_cast<double>(settings.max_amplitude)
                         : static_cast<double>(settings.max_amplitude) /
                               static_cast<double>(previous_peak);
  if (s.filled_windows == 0) {
    s.filled_windows = 1;
  } else {
    const uint32_t last = std::min(s.filled_windows, s.num_windows - 1);
    for (uint32_t i = last; i > 0; --i) {
      s.base_peak[i] = s.base_peak[i - 1];
      s.base_rms[i] = s.base_rms[i - 1];
    }
    s.filled_windows = std::min(s.filled_windows + 1, s.num_windows);
  }
  s.base_peak[0] = peak;
  s.base_rms[0] = rms;
  uint32_t level;
  if (mode == AGC_GAIN_MODE_BELOW_THRESHOLD) {
    level = p.target_level;
  } else if (peak > to_uint32(headroom * 0.8 +
                              static_cast<double>(previous_peak) * 1.5) &&
             static_cast<double>(rms) >
                 static_cast<double>(previous_rms) * 1.5) {
    s.filled_windows = 1;
    level = peak;
  } else {
    level = average_of(s.base_peak, s.filled_windows);
  }
  agc_update_gain(p.target_level, &s, p.dynamic_range, level, mode, windows);
  float g = s.gain;
  if (std::fabs(static_cast<float>(peak) * g) >
          static_cast<float>(p.clip_level) &&
      peak != 0) {
    g = static_cast<float>(p.clip_level) / static_cast<float>(peak);
    s.gain = g;
  }
  if (static_cast<float>(p.max_gain) < g) {
    g = static_cast<float>(p.max_gain);
    s.gain = g;
  }
  agc_apply_gain_ramp(input, output, first, end, g, start_gain, channels,
                      settings.bits_per_sample, p.clip_level, nullptr);
}

template <typename Sample>
void reference_period(const Sample *input, Sample *output, uint32_t frames,
                      const agc_user_input &p, agc_state &s,
                      const pcm_settings &settings) {
  for (uint32_t first = 0; first < frames;) {
    const uint32_t end = std::min(first + s.window_length, frames);
    reference_window(input, output, first, end, p, s, settings);
    first = end;
  }
}

void expect_same_state(const agc_state &a, const agc_state &b) {
  ASSERT_EQ(a.filled_windows, b.filled_windows);
  ASSERT_EQ(std::vector<uint32_t>(a.base_peak, a.base_peak + a.num_windows),
            std::vector<uint32_t>(b.base_peak, b.base_peak + b.num_windows));
  ASSERT_EQ(std::vector<uint32_t>(a.base_rms, a.base_rms + a.num_windows),
            std::vector<uint32_t>(b.base_rms, b.base_rms + b.num_windows));
  ASSERT_EQ(a.gain, b.gain);
  ASSERT_EQ(a.gain_mode, b.gain_mode);
  ASSERT_EQ(a.gain_mode_steps, b.gain_mode_steps);
}

// A steady level puts the mean square within a few units in the last place
// of the level's square, so the truncated RMS shows a difference of one unit
// anywhere along the rule; windows of every length up to twice the table.
TEST(MeasuredLevels, SteadyWindowsOfEveryLengthMatchTheLiteralRule) {
  for (uint16_t channels : {1, 2, 3}) {
    for (int32_t level : {1000, 23170, -32768, 77777777, -2147483647 - 1}) {
      std::vector<int32_t> wide(960 * std::size_t{channels});
      for (std::size_t i = 0; i < wide.size(); ++i) {  // channels differ
        const int32_t step = static_cast<int32_t>(i % channels);
        wide[i] = level < 0 ? level + step : level - step;
      }
      const std::vector<int16_t> narrow(wide.begin(), wide.end());
      for (uint32_t length = 1; length <= 960; ++length) {
        SCOPED_TRACE(testing::Message() << channels << " channels, level "
                                        << level << ", " << length);
        const agc::window_levels got =
            agc::measure_window(wide.data(), 0, length, channels);
        const agc::window_levels want =
            reference_levels(wide.data(), 0, length, channels);
        ASSERT_EQ(got.peak, want.peak);
        ASSERT_EQ(got.rms, want.rms);
        if (level < -32768 || level > 32767) continue;
        const agc::window_levels got16 =
            agc::measure_window(narrow.data(), 0, length, channels);
        const agc::window_levels want16 =
            reference_levels(narrow.data(), 0, length, channels);
        ASSERT_EQ(got16.peak, want16.peak);
        ASSERT_EQ(got16.rms, want16.rms);
      }
    }
  }
}

// 1.2 seconds of each kind of signal, long enough for the history to fill
// and drop its oldest entries, the tone at the gain ceiling included, cut
// into periods of random length.  Not inlined, and the output vectors made
// one per statement: otherwise g++ 12 warns of a vector's delete at an
// offset it invents (-Wfree-nonheap-object), inlined into the test body in
// the plain build, under -fsanitize=thread with the two in one statement.
template <typename Sample>
[[gnu::noinline]] void expect_same_as_reference(agc_test::Signal signal, uint32_t rate,
                              uint16_t channels, std::mt19937 &random) {
  const uint32_t frames = rate * 6 / 5;
  const std::vector<Sample> input = agc_test::to_samples<Sample>(
      agc_test::generate(signal, rate, channels, frames, random), random);
  GainControl product(rate, sizeof(Sample) * 8, channels);
  GainControl reference(rate, sizeof(Sample) * 8, channels);
  std::vector<Sample> out(input.size());
  std::vector<Sample> expected(input.size());
  for (uint32_t at = 0; at < frames;) {
    const uint32_t length =
        std::min(agc_test::next_period_size(random), frames - at);
    const std::size_t offset = std::size_t{at} * channels;
    product.run(input.data() + offset, out.data() + offset, length);
    reference_period(input.data() + offset, expected.data() + offset, length,
                     *reference.params, *reference.state,
                     *reference.settings);
    const std::size_t end = offset + std::size_t{length} * channels;
    ASSERT_TRUE(std::equal(out.begin() + offset, out.begin() + end,
                           expected.begin() + offset))
        << "period at frame " << at << ", " << length << " frames";
    expect_same_state(*product.state, *reference.state);
    if (testing::Test::HasFatalFailure()) return;
    at += length;
  }
}

// Rates whose windows are inside the tables (16 and 48 kHz) and beyond them
// (96 kHz); one channel, a pair, pairs with an odd channel; both widths.
struct Stream {
  uint32_t rate;
  uint16_t bits;
};

class AutomaticGainReference : public testing::TestWithParam<Stream> {};

TEST_P(AutomaticGainReference, SameBitsForChannelCountsAndSplits) {
  std::mt19937 random(static_cast<uint32_t>(agc::test::random_seed()));
  const Stream stream = GetParam();
  for (uint16_t channels : {1, 2, 3, 5, 8}) {
    for (agc_test::Signal signal : agc_test::kAllSignals) {
      SCOPED_TRACE(testing::Message() << channels << " channels, "
                                      << agc_test::name_of(signal));
      if (stream.bits == 16) {
        expect_same_as_reference<int16_t>(signal, stream.rate, channels,
                                          random);
      } else {
        expect_same_as_reference<int32_t>(signal, stream.rate, channels,
                                          random);
      }
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, AutomaticGainReference,
    testing::Values(Stream{16000, 16}, Stream{16000, 32}, Stream{48000, 16},
                    Stream{48000, 32}, Stream{96000, 16}, Stream{96000, 32}),
    [](const testing::TestParamInfo<Stream> &stream_info) {
      return std::to_string(stream_info.param.rate) + "Hz_S" +
             std::to_string(stream_info.param.bits);
    });

}  // namespace
