// SPDX-License-Identifier: BSD-3-Clause
// The processing chain against the plain composition of its parts: the
// filter over the window, then the gain control's one-window entry point.
// Random streams in random windows, both widths and channel counts that
// fill every lane shape, must give the same output, reports, gain state
// and filter histories, whether the window comes from the caller's buffer
// or was gathered into the staging area; the caller's buffer keeps its
// samples.  A stream runs as well on a thread with a small stack.
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "agc/agc_unexported.h"
#include "agc/test_signals.h"
#include "chain/processing_chain.h"
#include "support/random_seed.h"

namespace {

using agc::chain::stream_records;

// Holds one stream's records with the staging area built from them. The records are declared first
// because members are initialised in declaration order and the staging area's initialiser reads
// them; the destructor frees the two in the opposite order.
struct owned_stream {
  stream_records records;
  agc::chain::staging_area staging;
  owned_stream(uint32_t rate, uint16_t bits, uint16_t channels)
      : records(agc::chain::new_stream_records(rate, bits, channels,
                                               agc::parameters{})),
        staging(agc::chain::new_staging_area(records)) {}
  ~owned_stream() {
    agc::chain::free_staging_area(staging);
    agc::chain::free_stream_records(records);
  }
};

// The gain is compared by its bytes rather than with ==, so a difference in the last bit or in the
// sign of a zero makes the reports differ.
bool same_report(const agc_window_report &a, const agc_window_report &b) {
  return a.peak == b.peak && a.rms == b.rms && a.level == b.level &&
         a.gain_mode == b.gain_mode && a.windows == b.windows &&
         a.sudden_rise == b.sudden_rise &&
         std::memcmp(&a.gain, &b.gain, sizeof a.gain) == 0;
}

// Both streams must have been built with the same rate and channel count, because the sizes taken
// from the first are used to read the second. A failed ASSERT leaves only this helper; the calling
// loop carries on.
void expect_same_state(const stream_records &a, const stream_records &b,
                       uint16_t channels) {
  const agc_state &x = *a.agc_state, &y = *b.agc_state;
  ASSERT_EQ(x.filled_windows, y.filled_windows);
  ASSERT_EQ(0, std::memcmp(&x.gain, &y.gain, sizeof x.gain));
  ASSERT_EQ(x.gain_mode, y.gain_mode);
  ASSERT_EQ(x.gain_mode_steps, y.gain_mode_steps);
  ASSERT_EQ(0, std::memcmp(x.base_peak, y.base_peak,
                           x.num_windows * sizeof(uint32_t)));
  ASSERT_EQ(0, std::memcmp(x.base_rms, y.base_rms,
                           x.num_windows * sizeof(uint32_t)));
  // Three past values are kept per channel, so stereo compares 3 * 2 * 4 = 24 bytes in each
  // history.
  const size_t history = 3u * channels * sizeof(float);
  ASSERT_EQ(0, std::memcmp(a.filter_state->previous_inputs,
                           b.filter_state->previous_inputs, history));
  ASSERT_EQ(0, std::memcmp(a.filter_state->previous_outputs,
                           b.filter_state->previous_outputs, history));
}

// Loud bursts between quiet stretches, so that the gain moves both ways,
// the filter saturates now and then and silence comes back to unity.
template <typename Sample>
std::vector<Sample> random_window(size_t samples, std::mt19937_64 &random) {
  std::vector<Sample> window(samples);
  const int64_t limits[] = {0, 40, 3000, std::numeric_limits<Sample>::max()};
  // A limit of 0 gives the range 0..0, pure silence. Any other limit reaches one further down than
  // up, so the loudest 16-bit case covers -32768..32767; the bounds are 64-bit so that the 32-bit
  // case can be negated and lowered without overflow.
  const int64_t limit = limits[random() % 4];
  std::uniform_int_distribution<int64_t> value(-limit - (limit != 0), limit);
  for (Sample &sample : window) sample = static_cast<Sample>(value(random));
  return window;
}

template <typename Sample>
void check_stream(uint32_t rate, uint16_t channels, std::mt19937_64 &random) {
  const uint16_t bits = sizeof(Sample) * 8;
  owned_stream direct(rate, bits, channels), gathered(rate, bits, channels),
      plain(rate, bits, channels);
  const uint32_t window = direct.staging.window_frames;
  ASSERT_EQ(window, direct.records.agc_state->window_length);
  std::uniform_int_distribution<uint32_t> length(0, window);
  for (int round = 0; round < 150; ++round) {
    // Mostly whole windows, as a long block cuts them; some short ones.
    const uint32_t frames = random() % 3 == 0 ? length(random) : window;
    const size_t samples = static_cast<size_t>(frames) * channels;
    const std::vector<Sample> input = random_window<Sample>(samples, random);
    const std::vector<Sample> kept = input;

    std::vector<Sample> filtered = input, expected(samples);
    filter_add_IIR_filter(filtered.data(), plain.records.filter_state, frames,
                          channels, bits);
    agc_window_report expected_report{};
    if (frames != 0) {
      expected_report = agc_process_window(
          filtered.data(), expected.data(), 0, frames,
          plain.records.agc_user_input, plain.records.agc_state,
          plain.records.pcm_settings, nullptr);
    }

    std::vector<Sample> output(samples);
    const agc_window_report report = agc::chain::process_window(
        direct.records, direct.staging, input.data(), output.data(), frames);
    ASSERT_EQ(input, kept) << "the caller's buffer was written";

    if (samples != 0)
      std::memcpy(gathered.staging.input, input.data(),
                  samples * sizeof(Sample));
    Sample *staged_output = static_cast<Sample *>(gathered.staging.output);
    const agc_window_report staged_report = agc::chain::process_staged_window(
        gathered.records, gathered.staging, staged_output, frames);

    const auto where = ::testing::Message()
                       << rate << " Hz, " << channels << " channels, "
                       << bits << "-bit, round " << round << ", " << frames
                       << " frames";
    ASSERT_EQ(output, expected) << where;
    ASSERT_EQ(std::vector<Sample>(staged_output, staged_output + samples),
              expected)
        << where;
    ASSERT_TRUE(same_report(report, expected_report)) << where;
    ASSERT_TRUE(same_report(staged_report, expected_report)) << where;
    expect_same_state(direct.records, plain.records, channels);
    expect_same_state(gathered.records, plain.records, channels);
  }
}

// One generator runs through all the combinations, so each gets different windows, and repeating a
// failure needs the same seed and the same order of loops.
TEST(ProcessingChain, WindowsMatchTheFilterThenTheGainControl) {
  std::mt19937_64 random(agc::test::random_seed());
  for (uint32_t rate : {48000u, 44100u, 8000u}) {
    for (uint16_t channels : {1, 2, 3, 4, 5, 8}) {
      check_stream<int16_t>(rate, channels, random);
      check_stream<int32_t>(rate, channels, random);
    }
  }
}

// Null buffers are passed on purpose: with zero frames neither may be touched. A second stream
// that has processed nothing supplies the state to compare with.
TEST(ProcessingChain, EmptyWindowChangesNothing) {
  owned_stream stream(48000, 16, 2), untouched(48000, 16, 2);
  const agc_window_report report = agc::chain::process_window(
      stream.records, stream.staging, nullptr, nullptr, 0);
  EXPECT_TRUE(same_report(report, agc_window_report{}));
  expect_same_state(stream.records, untouched.records, 2);
}

// A quiet passage that leaves the gain at its ceiling, then a 25 Hz tone
// rising from its zero crossing: every frame of the loud windows cuts, pass
// after pass, so the gain ramp searches the cuts by thresholds.
std::vector<int16_t> onset_at_the_gain_ceiling() {
  constexpr uint32_t kRate = 48000, kQuietFrames = kRate * 3 / 2,
                     kLoudFrames = 960;
  std::mt19937 random(20240601);
  std::vector<int16_t> input = agc_test::to_samples<int16_t>(
      agc_test::generate(agc_test::Signal::kSquareAfterQuiet, kRate, 2,
                         kQuietFrames + kLoudFrames, random),
      random);
  for (uint32_t f = 0; f < kLoudFrames; ++f)
    std::fill_n(input.begin() + 2 * (kQuietFrames + f), 2,
                static_cast<int16_t>(32767.0 * std::sin(2.0 * std::numbers::pi *
                                                        25.0 * f / kRate)));
  return input;
}

struct stream_run {
  const std::vector<int16_t> *input;
  std::vector<int16_t> output;
};

void *run_stream(void *argument) {
  stream_run &run = *static_cast<stream_run *>(argument);
  owned_stream stream(48000, 16, 2);
  const uint32_t window = stream.staging.window_frames;
  const auto frames = static_cast<uint32_t>(run.input->size() / 2);
  run.output.assign(run.input->size(), 0);
  for (uint32_t first = 0; first < frames; first += window) {
    agc::chain::process_window(stream.records, stream.staging,
                               run.input->data() + 2 * first,
                               run.output.data() + 2 * first,
                               std::min(window, frames - first));
  }
  return nullptr;
}

// The ramp keeps its thresholds (about 14 KB here) in the staging area, not
// on the stack: a client whose audio thread has the least stack a thread
// may have runs the stream as the main thread does.
TEST(ProcessingChain, RunsOnAThreadWithTheLeastStack) {
  const std::vector<int16_t> input = onset_at_the_gain_ceiling();
  stream_run expected{&input, {}}, small{&input, {}};
  run_stream(&expected);
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(
                &attributes, std::max<size_t>(PTHREAD_STACK_MIN, 16384)),
            0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, run_stream, &small), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(small.output, expected.output);
}

// The buffers really hold 81 mono frames, so the length check is what has to stop the call, not an
// access beyond their end. The pattern ties the death to that check's message.
TEST(ProcessingChainDeath, WindowLongerThanTheStagingAreaIsFatal) {
  owned_stream stream(8000, 16, 1);
  std::vector<int16_t> input(81), output(81);
  EXPECT_DEATH(agc::chain::process_window(stream.records, stream.staging,
                                          input.data(), output.data(), 81),
               "frames <= staging.window_frames");
}

// max_gain counts in dB through the chain: the factor of 10^(dB / 20), not
// its integer part (with which 6 dB gave the output of 0 dB); 60 dB is the
// whole factor 1000 either way.
TEST(ProcessingChain, CapsTheGainAtMaxGainInDecibels) {
  EXPECT_EQ(agc::max_gain_factor(60), 1000.0f);
  EXPECT_EQ(agc::max_gain_factor(0), 1.0f);
  for (uint32_t db = 0; db <= 120; ++db) {
    const double exact = std::pow(10.0, db / 20.0);
    EXPECT_NEAR(static_cast<double>(agc::max_gain_factor(db)) / exact, 1.0, 1e-7) << db;
  }
  for (uint32_t db : {0u, 6u, 9u, 20u}) {
    agc::parameters parameters;
    parameters.max_gain_db = db;
    stream_records records =
        agc::chain::new_stream_records(48000, 16, 1, parameters);
    agc::chain::staging_area staging = agc::chain::new_staging_area(records);
    // A quiet tone, which the gain would raise far beyond any of these.
    std::vector<int16_t> input(480), output(480);
    for (size_t i = 0; i < input.size(); ++i)
      input[i] = static_cast<int16_t>(i % 48 < 24 ? 100 : -100);
    for (int window = 0; window < 50; ++window)
      agc::chain::process_window(records, staging, input.data(),
                                 output.data(), 480);
    EXPECT_EQ(records.agc_state->gain, agc::max_gain_factor(db)) << db;
    agc::chain::free_staging_area(staging);
    agc::chain::free_stream_records(records);
  }
}

}  // namespace
