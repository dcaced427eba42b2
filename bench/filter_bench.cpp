// SPDX-License-Identifier: BSD-3-Clause
// Throughput of the high-pass filter on typical periods.  Reports frames per
// second as items_per_second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <numbers>
#include <vector>

#include "filter/filter.h"

namespace {

// A 440 Hz tone with a DC offset and a little deterministic noise, so the
// filter works on realistic values rather than on silence.
std::vector<int16_t> test_signal(uint32_t rate, uint32_t frames,
                                 uint16_t channels) {
  std::vector<int16_t> samples(size_t{frames} * channels);
  uint32_t noise = 12345;
  for (uint32_t n = 0; n < frames; ++n) {
    const double phase = 2.0 * std::numbers::pi * 440.0 * n / rate;
    for (uint16_t c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double value =
          2000.0 + 12000.0 * std::sin(phase) + double(noise >> 22) - 512.0;
      samples[size_t{n} * channels + c] = static_cast<int16_t>(value);
    }
  }
  return samples;
}

void filter_s16(benchmark::State &state, uint32_t rate, uint16_t channels) {
  const auto frames = static_cast<uint32_t>(state.range(0));
  // Each pass filters a fresh copy of the same period: filtered in place
  // pass after pass, the period would decay to silence within a few
  // thousand passes and the filter's silence shortcut would be timed
  // instead.  The copy is a few KiB, small beside the filter's work.
  const std::vector<int16_t> input = test_signal(rate, frames, channels);
  std::vector<int16_t> period(input.size());
  filter_state *filter = filter_new_filter_state(channels, rate);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), period.begin());
    filter_add_IIR_filter(period.data(), filter, frames, channels, 16);
    benchmark::DoNotOptimize(period.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
  // The loudest sample of the last pass's output: far from 0 while the
  // filter works on the signal (tests/bench checks it).
  int peak = 0;
  for (const int16_t sample : period) peak = std::max(peak, std::abs(int{sample}));
  state.counters["output_peak"] = peak;
  filter_free_filter_state(filter);
}

BENCHMARK_CAPTURE(filter_s16, 48kHz_stereo, 48000, 2)->Arg(1024)->Arg(480);
BENCHMARK_CAPTURE(filter_s16, 16kHz_mono, 16000, 1)->Arg(1024)->Arg(480);

}  // namespace

BENCHMARK_MAIN();
