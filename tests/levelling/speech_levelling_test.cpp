// SPDX-License-Identifier: BSD-3-Clause
// The speech-aware levelling through the processing chain, as the plugin's
// transfer runs it, on a synthetic talker: noise shaped into syllables of
// 150 ms with 50 ms gaps, in sentences, over a steady room noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "chain/processing_chain.h"

namespace {

constexpr uint32_t kRate = 16000;
constexpr uint32_t kBlock = kRate / 10;  // 100 ms

// A uniform noise sample in -1 .. 1 from a fixed sequence.
struct Noise {
  uint32_t state = 12345;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// Full-scale units; talker levels are the syllables' peak envelope in
// dBFS, room levels the noise's RMS in dBFS.
struct Signal {
  std::vector<double> samples;
  Noise talker, room;
  double room_db = -90.0;

  void speech(double seconds, double peak_db) {
    const double peak = std::pow(10.0, peak_db / 20.0);
    const auto frames = static_cast<size_t>(seconds * kRate);
    for (size_t i = 0; i < frames; ++i) {
      const double t = std::fmod(static_cast<double>(i) / kRate, 0.2);
      const double envelope =
          t < 0.15 ? std::sin(3.14159265358979 * t / 0.15) : 0.0;
      samples.push_back(peak * envelope * talker.next() + room_sample());
    }
  }
  void pause(double seconds) {
    const auto frames = static_cast<size_t>(seconds * kRate);
    for (size_t i = 0; i < frames; ++i) samples.push_back(room_sample());
  }
  double room_sample() {
    // Uniform noise has an RMS of 1 / sqrt(3).
    return std::pow(10.0, room_db / 20.0) * std::sqrt(3.0) * room.next();
  }
};

// 2^15 or 2^31.
template <typename Sample>
constexpr double kFullScale = sizeof(Sample) == 2 ? 32768.0 : 2147483648.0;

template <typename Sample>
std::vector<Sample> quantise(const std::vector<double> &samples) {
  const double full = kFullScale<Sample>;
  std::vector<Sample> out;
  for (double x : samples)
    out.push_back(static_cast<Sample>(std::clamp(std::round(x * (full - 1)), -full, full - 1)));
  return out;
}

struct Levelled {
  std::vector<double> input, output;  // full-scale units
  float gain_db = 0.0f;               // the levelling's at the end
  float gain = 0.0f;
  uint32_t clip_level = 0;
  int64_t largest_output = 0;
};

// Runs mono `samples` through a new stream in transfers of `transfer`
// frames (0: random sizes from 1 to 8192), each cut into pieces of at most
// a window as the transfer cuts them.
template <typename Sample>
Levelled level(const std::vector<double> &samples, uint32_t transfer,
               agc::parameters parameters = {}) {
  parameters.levelling = true;
  agc::chain::stream_records records = agc::chain::new_stream_records(
      kRate, sizeof(Sample) * 8, 1, parameters);
  agc::chain::staging_area staging = agc::chain::new_staging_area(records);
  const std::vector<Sample> input = quantise<Sample>(samples);
  std::vector<Sample> output(input.size());
  uint32_t random = 99;
  for (size_t done = 0; done < input.size();) {
    random = random * 1664525u + 1013904223u;
    const size_t size = std::min<size_t>(
        transfer != 0 ? transfer : 1 + (random >> 8) % 8192, input.size() - done);
    for (size_t at = done; at < done + size;) {
      const auto piece = static_cast<uint32_t>(
          std::min<size_t>(staging.window_frames, done + size - at));
      agc::chain::process_window(records, staging, input.data() + at,
                                 output.data() + at, piece);
      at += piece;
    }
    done += size;
  }
  Levelled result;
  const double full = kFullScale<Sample>;
  for (size_t i = 0; i < input.size(); ++i) {
    result.input.push_back(input[i] / full);
    result.output.push_back(output[i] / full);
    result.largest_output =
        std::max<int64_t>(result.largest_output, std::llabs(output[i]));
  }
  result.gain_db = records.levelling->state.gain_db;
  result.gain = records.levelling->state.gain;
  result.clip_level = records.agc_user_input->clip_level;
  agc::chain::free_staging_area(staging);
  agc::chain::free_stream_records(records);
  return result;
}

double energy(const std::vector<double> &x, size_t first, size_t end) {
  double sum = 0.0;
  for (size_t i = first; i < end; ++i) sum += x[i] * x[i];
  return sum;
}

// The gain of each 100 ms block, dB: output energy over input energy.
std::vector<double> block_gains(const Levelled &run) {
  std::vector<double> gains;
  for (size_t first = 0; first + kBlock <= run.input.size(); first += kBlock)
    gains.push_back(10.0 * std::log10(energy(run.output, first, first + kBlock) /
                                      energy(run.input, first, first + kBlock)));
  return gains;
}

// Output RMS over the blocks from `from_seconds` on, dBFS.
double output_level_db(const Levelled &run, double from_seconds) {
  const auto first = static_cast<size_t>(from_seconds * kRate);
  return 10.0 * std::log10(energy(run.output, first, run.output.size()) /
                           static_cast<double>(run.output.size() - first));
}

// Seconds from `from_block` until a block's gain first comes within 3 dB of
// the last block's.
double settling_seconds(const std::vector<double> &gains, size_t from_block) {
  for (size_t b = from_block; b < gains.size(); ++b)
    if (std::fabs(gains[b] - gains.back()) <= 3.0)
      return static_cast<double>(b + 1 - from_block) / 10.0;
  return 1e9;
}

TEST(SpeechLevelling, BringsQuietAndLoudTalkersToOneLoudness) {
  std::vector<double> levels;
  for (double peak_db : {-60.0, -40.0, -20.0, -10.0}) {
    Signal signal;
    signal.room_db = peak_db - 35.0;
    signal.speech(10.0, peak_db);
    levels.push_back(output_level_db(level<int32_t>(signal.samples, 160), 5.0));
  }
  const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
  EXPECT_LT(*high - *low, 2.0);
}

// Windows run on across transfers and time is counted in frames, so the
// gain follows the same course for every transfer size: after a talker
// steps back by 30 dB, to within a small fraction of a decibel, and with
// the same settling time.
TEST(SpeechLevelling, FollowsTheSameCourseForEveryTransferSize) {
  Signal signal;
  signal.room_db = -85.0;
  signal.speech(3.0, -20.0);
  signal.speech(3.0, -50.0);
  const std::vector<double> reference =
      block_gains(level<int32_t>(signal.samples, 160));
  const double settling = settling_seconds(reference, 30);
  EXPECT_LT(settling, 1.0);
  for (uint32_t transfer : {1u, 3u, 64u, 1000u, 8192u, 0u}) {
    const std::vector<double> gains =
        block_gains(level<int32_t>(signal.samples, transfer));
    double most = 0.0;
    for (size_t b = 0; b < gains.size(); ++b)
      most = std::max(most, std::fabs(gains[b] - reference[b]));
    EXPECT_LT(most, 0.05) << transfer;
    EXPECT_NEAR(settling_seconds(gains, 30), settling, 0.05 * settling);
  }
}

// Neither rising on the room's noise nor sinking back while nobody speaks.
TEST(SpeechLevelling, HoldsTheGainThroughPauses) {
  Signal signal;
  signal.room_db = -65.0;
  signal.speech(3.0, -40.0);
  signal.pause(4.0);
  signal.speech(1.0, -40.0);
  const std::vector<double> gains = block_gains(level<int32_t>(signal.samples, 160));
  const double speaking = gains[29];
  for (size_t b = 31; b < 70; ++b) EXPECT_NEAR(gains[b], speaking, 0.5) << b;
}

TEST(SpeechLevelling, SettlesToTheRestGainAfterALongSilence) {
  Signal signal;
  signal.room_db = -70.0;
  signal.speech(3.0, -50.0);
  signal.pause(7.0);
  agc::parameters parameters;
  parameters.rest_seconds = 1.0f;
  parameters.rest_gain_db = -6;
  const Levelled run = level<int32_t>(signal.samples, 160, parameters);
  EXPECT_NEAR(run.gain_db, -6.0f, 0.5f);
}

TEST(SpeechLevelling, HonoursMaxGainInDecibels) {
  Signal signal;
  signal.room_db = -100.0;
  signal.speech(20.0, -70.0);
  agc::parameters parameters;
  parameters.max_gain_db = 9;
  const Levelled run = level<int32_t>(signal.samples, 160, parameters);
  const float nine_db = 2.81838293f;
  EXPECT_LE(run.gain, nine_db * 1.000001f);
  EXPECT_GE(run.gain, nine_db * 0.995f) << run.gain_db;  // 0.04 dB
}

// A full-scale burst after quiet speech, at a high gain: the clipping guard
// cuts every piece as it is written, whatever the transfer sizes.  The
// guard compares single-precision products, so a 32-bit sample may pass
// the clip level by one rounding step of the product, as everywhere in the
// gain control.
template <typename Sample>
void expect_no_sample_above_the_clip_level() {
  Signal signal;
  signal.room_db = -80.0;
  signal.speech(2.0, -50.0);
  signal.speech(0.5, 0.0);
  for (int i = 0; i < 800; ++i) signal.samples.push_back(i % 2 == 0 ? 1.0 : -1.0);
  signal.speech(1.0, -50.0);
  for (uint32_t transfer : {1u, 100u, 0u}) {
    const Levelled run = level<Sample>(signal.samples, transfer);
    const float clip = static_cast<float>(run.clip_level);
    EXPECT_LE(run.largest_output,
              sizeof(Sample) == 2
                  ? int64_t{run.clip_level}
                  : static_cast<int64_t>(std::nextafter(clip, 2.0f * clip)))
        << transfer;
  }
}

TEST(SpeechLevelling, NeverWritesASampleAboveTheClipLevel) {
  expect_no_sample_above_the_clip_level<int16_t>();
  expect_no_sample_above_the_clip_level<int32_t>();
}

}  // namespace
