// SPDX-License-Identifier: BSD-3-Clause
// Cost of the gain control, alone and after the high-pass filter as the
// transfer runs them, in frames per second of audio processed.
//
// Each benchmark loops over a few seconds of generated audio cut into
// periods, so the gain control sees the signal's changing level as a stream
// would.  The full chain copies each period into a work buffer first, since
// the filter runs in place; the copy is a few hundred nanoseconds per period.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "agc/agc.h"
#include "agc/agc_fixture.h"
#include "agc/agc_unexported.h"
#include "agc/test_signals.h"
#include "filter/filter.h"

namespace {

using agc_test::GainControl;
using agc_test::Signal;

constexpr uint32_t kSeed = 20240601;

std::vector<int16_t> signal_of(Signal signal, uint32_t rate, uint16_t channels,
                               double seconds) {
  std::mt19937 random(kSeed);
  const auto frames = static_cast<uint32_t>(rate * seconds);
  return agc_test::to_samples<int16_t>(
      agc_test::generate(signal, rate, channels, frames, random), random);
}

void report_frames(benchmark::State &state, uint64_t frames) {
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(frames),
                         benchmark::Counter::kIsRate);
}

// set_automatic_gain alone on speech-like bursts of varying level.
void BM_GainControl(benchmark::State &state, uint32_t rate, uint16_t channels) {
  const auto period = static_cast<uint32_t>(state.range(0));
  const std::vector<int16_t> input =
      signal_of(Signal::kSpeechLike, rate, channels, 4.0);
  std::vector<int16_t> output(std::size_t{period} * channels);
  GainControl agc(rate, 16, channels);
  const std::size_t periods = input.size() / channels / period;
  std::size_t next = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    agc.run(input.data() + next * period * channels, output.data(), period);
    benchmark::DoNotOptimize(output.data());
    next = (next + 1) % periods;
    frames += period;
  }
  report_frames(state, frames);
}
BENCHMARK_CAPTURE(BM_GainControl, s16_stereo_48k, 48000, 2)
    ->Arg(480)->Arg(1024);
BENCHMARK_CAPTURE(BM_GainControl, s16_mono_16k, 16000, 1)->Arg(160)->Arg(1024);

// Loud audio arriving after a quiet passage has left the gain at its
// ceiling: the clipping guard cuts the first window's ramp.  A full-scale
// square wave cuts at its first samples only.  A 25 Hz sine starting at its
// zero crossing rises through the whole 10 ms window, so every frame cuts and
// the frames before each cut are re-planned: the ramp's worst case, one pass
// per frame.  Every iteration replays the first two windows from the state
// the quiet passage left, window by window as the processing chain runs
// them, with the ramp's scratch the chain builds with a stream's records;
// or through set_automatic_gain, which has none, so that its ramps look for
// every cut frame by frame.
enum class Arrival { kSquare, kRisingSine };
enum class Scratch { kStream, kNone };

void BM_GainControlClipWorstCase(benchmark::State &state, Arrival arrival,
                                 Scratch scratch) {
  constexpr uint32_t kRate = 48000;
  constexpr uint16_t kChannels = 2;
  constexpr uint32_t kQuietFrames = kRate * 3 / 2;
  constexpr uint32_t kPeriod = 960;
  std::vector<int16_t> input = signal_of(Signal::kSquareAfterQuiet, kRate,
                                         kChannels, 1.5 + 0.02);
  int16_t *loud = input.data() + std::size_t{kQuietFrames} * kChannels;
  if (arrival == Arrival::kRisingSine) {
    for (uint32_t f = 0; f < kPeriod; ++f)
      std::fill_n(loud + std::size_t{f} * kChannels, kChannels,
                  static_cast<int16_t>(32767.0 * std::sin(2.0 * std::numbers::pi *
                                                          25.0 * f / kRate)));
  }
  std::vector<int16_t> output(input.size());
  GainControl agc(kRate, 16, kChannels);
  std::vector<double> scratch_block(
      scratch == Scratch::kStream
          ? agc_ramp_scratch_bytes(kChannels) / sizeof(double) + 1
          : 0);
  auto *ramp_scratch =
      reinterpret_cast<agc_ramp_scratch *>(scratch_block.data());
  agc.run(input.data(), output.data(), kQuietFrames);
  const agc_state before = *agc.state;
  const std::vector<uint32_t> peaks(before.base_peak,
                                    before.base_peak + before.num_windows);
  const std::vector<uint32_t> rms(before.base_rms,
                                  before.base_rms + before.num_windows);
  uint64_t frames = 0;
  for (auto _ : state) {
    agc.state->filled_windows = before.filled_windows;
    agc.state->gain = before.gain;
    agc.state->gain_mode = before.gain_mode;
    agc.state->gain_mode_steps = before.gain_mode_steps;
    std::copy(peaks.begin(), peaks.end(), agc.state->base_peak);
    std::copy(rms.begin(), rms.end(), agc.state->base_rms);
    if (scratch == Scratch::kNone) {
      agc.run(loud, output.data(), kPeriod);
    } else {
      const uint32_t window = agc.state->window_length;
      for (uint32_t first = 0; first < kPeriod; first += window)
        agc_process_window(loud, output.data(), first,
                           std::min(kPeriod, first + window),
                           agc.params.get(), agc.state.get(),
                           agc.settings.get(), ramp_scratch);
    }
    benchmark::DoNotOptimize(output.data());
    frames += kPeriod;
  }
  state.counters["start_gain"] = before.gain;
  report_frames(state, frames);
}
BENCHMARK_CAPTURE(BM_GainControlClipWorstCase, square_after_quiet,
                  Arrival::kSquare, Scratch::kStream);
BENCHMARK_CAPTURE(BM_GainControlClipWorstCase, rising_sine_after_quiet,
                  Arrival::kRisingSine, Scratch::kStream);
BENCHMARK_CAPTURE(BM_GainControlClipWorstCase,
                  rising_sine_after_quiet_without_scratch,
                  Arrival::kRisingSine, Scratch::kNone);

// What one period costs the transfer: the filter in place, then the gain
// control into the destination.
void BM_FilterThenGainControl(benchmark::State &state, uint32_t rate,
                              uint16_t channels) {
  const auto period = static_cast<uint32_t>(state.range(0));
  const std::vector<int16_t> input =
      signal_of(Signal::kSpeechLike, rate, channels, 4.0);
  const std::size_t period_samples = std::size_t{period} * channels;
  std::vector<int16_t> source(period_samples), destination(period_samples);
  GainControl agc(rate, 16, channels);
  filter_state *filter = filter_new_filter_state(channels, rate);
  const std::size_t periods = input.size() / period_samples;
  std::size_t next = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    std::memcpy(source.data(), input.data() + next * period_samples,
                period_samples * sizeof(int16_t));
    filter_add_IIR_filter(source.data(), filter, period, channels, 16);
    agc.run(source.data(), destination.data(), period);
    benchmark::DoNotOptimize(destination.data());
    next = (next + 1) % periods;
    frames += period;
  }
  filter_free_filter_state(filter);
  report_frames(state, frames);
}
BENCHMARK_CAPTURE(BM_FilterThenGainControl, s16_stereo_48k, 48000, 2)
    ->Arg(480)->Arg(1000)->Arg(1024);
BENCHMARK_CAPTURE(BM_FilterThenGainControl, s16_mono_16k, 16000, 1)
    ->Arg(160)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
