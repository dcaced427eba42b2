// SPDX-License-Identifier: BSD-3-Clause
// Arbitrary bytes choose a stream (sample width, rate, channel count), a
// run of periods of any length (0 and 1 frame included) and their samples,
// raw or shaped into the levels that stress a gain control (DC, full-scale
// squares, clicks in silence, runs of the most negative sample).  Every
// period goes through the high-pass filter and then the gain control, in
// place and then into a separate output, as the plugin's transfer does,
// with the plugin's AGC parameters.
//
// The stream is kept small (up to 4 channels, 12 periods of up to 700
// frames: at 8000 Hz that still fills the one-second history) so that an
// hour's run tries tens of millions of inputs.  The records of every stream
// shape are built once and put back to their freshly built state before
// each input, so an input runs as it would on new records, without the
// allocations and decibel conversions of building them.
//
// After every period: the gain is finite and within [0, max_gain], the
// level history within its capacity, and every output sample was written
// and lies within the clip level: exactly for 16-bit samples; for 32-bit
// samples within one single-precision step of it, since the gain control
// compares against the clip level as a float.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "agc/agc.h"
#include "agc/agc_parameters.h"
#include "filter/filter.h"

namespace {

constexpr std::array<uint32_t, 5> kRates = {48000, 44100, 32000, 16000, 8000};
constexpr uint16_t kMaxChannels = 4;
constexpr uint32_t kMaxPeriodFrames = 700;
constexpr int kMaxPeriods = 12;

// The records the plugin builds at init for one stream, with what their
// running state held when they were new.  Never freed: they live as long
// as the fuzzing process.
struct Records {
  pcm_settings *settings;
  agc_user_input *user_input;
  agc_state *state;
  filter_state *filter;
  agc_state fresh_state;
  std::vector<uint32_t> fresh_peaks, fresh_rms;
  std::vector<float> fresh_inputs, fresh_outputs;

  Records(uint32_t rate, uint16_t bits, uint16_t channels)
      : settings(agc_new_pcm_settings(rate, bits, channels)),
        user_input(agc::new_user_input(agc::parameters{}, *settings)),
        state(agc_new_agc_state(settings->rate)),
        filter(filter_new_filter_state(channels, rate)),
        fresh_state(*state),
        fresh_peaks(state->base_peak, state->base_peak + state->num_windows),
        fresh_rms(state->base_rms, state->base_rms + state->num_windows),
        fresh_inputs(filter->previous_inputs,
                     filter->previous_inputs + 3 * channels),
        fresh_outputs(filter->previous_outputs,
                      filter->previous_outputs + 3 * channels) {}

  // Back to the state the constructors left, histories included.
  void restart() {
    uint32_t *const peaks = state->base_peak;
    uint32_t *const rms = state->base_rms;
    *state = fresh_state;
    state->base_peak = peaks;
    state->base_rms = rms;
    std::copy(fresh_peaks.begin(), fresh_peaks.end(), peaks);
    std::copy(fresh_rms.begin(), fresh_rms.end(), rms);
    std::copy(fresh_inputs.begin(), fresh_inputs.end(),
              filter->previous_inputs);
    std::copy(fresh_outputs.begin(), fresh_outputs.end(),
              filter->previous_outputs);
  }
};

// One set of records per stream shape, built when first used.
Records &records_for(bool wide, size_t rate_index, uint16_t channels) {
  static std::array<Records *, 2 * kRates.size() * kMaxChannels> built{};
  Records *&records =
      built[(size_t{wide} * kRates.size() + rate_index) * kMaxChannels +
            channels - 1];
  if (records == nullptr) {
    records = new Records(kRates[rate_index], wide ? 32 : 16, channels);
  }
  records->restart();
  return *records;
}

[[noreturn]] void fail(const char *what, long long value, long long bound) {
  std::fprintf(stderr, "%s: %lld (bound %lld)\n", what, value, bound);
  std::abort();
}

template <typename Sample>
void fill_period(FuzzedDataProvider &input, std::vector<Sample> &samples,
                 uint32_t frames, uint16_t channels) {
  constexpr Sample kMin = std::numeric_limits<Sample>::min();
  constexpr Sample kMax = std::numeric_limits<Sample>::max();
  const size_t count = size_t{frames} * channels;
  switch (input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: {  // raw little-endian bytes, zero-padded when the input ends
      std::fill_n(samples.begin(), count, Sample{0});
      input.ConsumeData(samples.data(), count * sizeof(Sample));
      break;
    }
    case 1: {  // DC offset
      const auto level = input.ConsumeIntegral<Sample>();
      for (size_t i = 0; i < count; ++i) samples[i] = level;
      break;
    }
    case 2: {  // square wave, full scale when the amplitude says so
      const auto amplitude = input.ConsumeBool()
                                 ? kMax
                                 : input.ConsumeIntegralInRange<Sample>(0, kMax);
      const auto half_period = input.ConsumeIntegralInRange<uint32_t>(1, 1000);
      for (size_t i = 0; i < count; ++i) {
        const bool high = (i / channels / half_period) % 2 == 0;
        samples[i] = high ? amplitude : static_cast<Sample>(-amplitude);
      }
      break;
    }
    case 3: {  // one click in silence
      for (size_t i = 0; i < count; ++i) samples[i] = 0;
      if (count > 0) {
        samples[input.ConsumeIntegralInRange<size_t>(0, count - 1)] =
            input.ConsumeIntegral<Sample>();
      }
      break;
    }
    default:  // a run of the most negative sample
      for (size_t i = 0; i < count; ++i) samples[i] = kMin;
      break;
  }
}

uint32_t choose_frames(FuzzedDataProvider &input, uint32_t window_length) {
  switch (input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return window_length;
    case 3:
      return window_length + 1;
    default:
      return input.ConsumeIntegralInRange<uint32_t>(0, kMaxPeriodFrames);
  }
}

template <typename Sample>
void run_stream(FuzzedDataProvider &input, Records &records,
                uint16_t channels) {
  constexpr uint16_t kBits = sizeof(Sample) * 8;
  const uint32_t clip_level = records.user_input->clip_level;
  long long sample_bound = clip_level;
  if (kBits == 32) {
    const auto level = static_cast<float>(clip_level);
    sample_bound = static_cast<long long>(
        std::nextafter(level, std::numeric_limits<float>::infinity()));
  }
  const auto max_gain = static_cast<float>(records.user_input->max_gain);

  static std::vector<Sample> source(size_t{kMaxPeriodFrames} * kMaxChannels);
  static std::vector<Sample> output(source.size());
  for (int period = 0; period < kMaxPeriods && input.remaining_bytes() > 0;
       ++period) {
    const uint32_t frames =
        choose_frames(input, records.state->window_length);
    fill_period(input, source, frames, channels);
    // An unwritten output sample keeps this value, beyond every clip level.
    std::fill_n(output.begin(), size_t{frames} * channels,
                std::numeric_limits<Sample>::min());

    filter_add_IIR_filter(source.data(), records.filter, frames, channels,
                          kBits);
    set_automatic_gain(source.data(), output.data(), frames,
                       records.user_input, records.state, records.settings);

    const float gain = records.state->gain;
    if (!std::isfinite(gain) || gain < 0.0f || gain > max_gain) {
      std::fprintf(stderr, "gain %.9g outside [0, %.9g]\n",
                   static_cast<double>(gain), static_cast<double>(max_gain));
      std::abort();
    }
    if (records.state->filled_windows > records.state->num_windows) {
      fail("filled_windows", records.state->filled_windows,
           records.state->num_windows);
    }
    for (size_t i = 0; i < size_t{frames} * channels; ++i) {
      const long long magnitude = std::llabs(static_cast<long long>(output[i]));
      if (magnitude > sample_bound) fail("output sample", output[i], sample_bound);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool wide_samples = input.ConsumeBool();
  const size_t rate_index =
      input.ConsumeIntegralInRange<size_t>(0, kRates.size() - 1);
  const auto channels = input.ConsumeIntegralInRange<uint16_t>(1, kMaxChannels);
  Records &records = records_for(wide_samples, rate_index, channels);
  if (wide_samples) {
    run_stream<int32_t>(input, records, channels);
  } else {
    run_stream<int16_t>(input, records, channels);
  }
  return 0;
}
