// SPDX-License-Identifier: BSD-3-Clause
#include "onset_signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace agc_bench {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A quiet floor whose peak (about 6 in 16-bit units, -75 dBFS) is above the
// threshold but far below the target, so that the gain moves up to its
// ceiling within a few windows and stays there.
constexpr double kFloorPeak = 6.0 / 32767.0;
constexpr double kQuietSeconds = 1.5;

double from_db(double db) { return std::pow(10.0, db / 20.0); }

// A small linear congruential generator: the floor's noise need not be good,
// only the same everywhere.
class Noise {
 public:
  double next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) * 0x1p-53 * 2.0 - 1.0;
  }

 private:
  uint64_t state_ = 0x0D15EA5Eull;
};

std::vector<double> quiet_floor(double rate, double seconds) {
  Noise noise;
  std::vector<double> mono(static_cast<std::size_t>(rate * seconds));
  for (double &value : mono) value = kFloorPeak * noise.next();
  return mono;
}

std::vector<float> finish(const std::vector<double> &mono, uint32_t rate,
                          uint16_t channels) {
  return spread_to_channels(mono, rate, channels, 0x0057E7ull);
}

// The quiet floor, then `seconds` of value(i) for samples i = 0, 1, ...
template <typename Value>
std::vector<float> after_floor(uint32_t rate, uint16_t channels,
                               double seconds, Value value) {
  std::vector<double> mono = quiet_floor(rate, kQuietSeconds);
  const auto length = static_cast<std::size_t>(seconds * rate);
  for (std::size_t i = 0; i < length; ++i) mono.push_back(value(i));
  return finish(mono, rate, channels);
}

// A 700 Hz tone fading in linearly from the floor to -6 dBFS over 50 ms.
std::vector<float> tone_fading_in(uint32_t rate, uint16_t channels) {
  const auto fade = static_cast<std::size_t>(0.05 * rate);
  return after_floor(rate, channels, 0.5, [=](std::size_t i) {
    const double level =
        from_db(-6.0) * std::min(1.0, static_cast<double>(i) / fade);
    return std::max(kFloorPeak, level) * std::sin(kTwoPi * 700.0 * i / rate);
  });
}

// A 30 Hz tone at -6 dBFS switched on at its zero crossing: after the
// high-pass it still rises through whole windows, the ramp's worst case, a
// cut at nearly every frame.
std::vector<float> slow_tone_rising(uint32_t rate, uint16_t channels) {
  return after_floor(rate, channels, 0.5, [=](std::size_t i) {
    return from_db(-6.0) * std::sin(kTwoPi * 30.0 * i / rate);
  });
}

// A steady 2 kHz tone at -40 dBFS: loud enough that the ceiling gain clips
// it, from its first period on.
std::vector<float> tone_at_ceiling(uint32_t rate, uint16_t channels) {
  return after_floor(rate, channels, 0.5, [=](std::size_t i) {
    return from_db(-40.0) * std::sin(kTwoPi * 2000.0 * i / rate);
  });
}

// A sweep from 100 Hz up to 3 kHz over one second whose level climbs from
// -70 to -3 dBFS at the same time.
std::vector<float> rising_sweep(uint32_t rate, uint16_t channels) {
  const auto length = static_cast<std::size_t>(rate);
  return after_floor(rate, channels, 1.0,
                     [=, phase = 0.0](std::size_t i) mutable {
                       const double t = static_cast<double>(i) / length;
                       phase += kTwoPi * (100.0 * std::pow(30.0, t)) / rate;
                       return from_db(-70.0 + 67.0 * t) * std::sin(phase);
                     });
}

// Speech at -10 dBFS after three seconds of the quiet floor.
std::vector<float> speech_after_quiet(uint32_t rate, uint16_t channels) {
  std::vector<double> mono = quiet_floor(rate, 3.0);
  append_speech(mono, 0x0A5E7ull, rate, 1.5, -10.0, -10.0, true);
  return finish(mono, rate, channels);
}

// Acoustic feedback: a 2.5 kHz howl out of the floor, growing by 1 dB every
// 10 ms until it saturates at full scale, then held there.
std::vector<float> feedback_howl(uint32_t rate, uint16_t channels) {
  return after_floor(rate, channels, 1.2, [=](std::size_t i) {
    const double level = std::min(
        1.0, kFloorPeak * from_db(100.0 * static_cast<double>(i) / rate));
    return std::clamp(level * 1.2 * std::sin(kTwoPi * 2500.0 * i / rate),
                      -1.0, 1.0);
  });
}

// A full-scale 500 Hz square wave straight out of the floor.
std::vector<float> full_scale_step(uint32_t rate, uint16_t channels) {
  return after_floor(rate, channels, 0.5, [=](std::size_t i) {
    return std::fmod(500.0 * i / rate, 1.0) < 0.5 ? 1.0 : -1.0;
  });
}

// A full-scale 1 kHz sine switched on at its zero crossing.
std::vector<float> full_scale_sine_step(uint32_t rate, uint16_t channels) {
  return after_floor(rate, channels, 0.5, [=](std::size_t i) {
    return std::sin(kTwoPi * 1000.0 * i / rate);
  });
}

}  // namespace

const std::vector<OnsetSignal> &onset_signals() {
  static const std::vector<OnsetSignal> signals = {
      {"tone fading in", tone_fading_in},
      {"30 Hz tone rising", slow_tone_rising},
      {"tone at the ceiling", tone_at_ceiling},
      {"rising sweep", rising_sweep},
      {"speech after quiet", speech_after_quiet},
      {"feedback howl", feedback_howl},
      {"full-scale square step", full_scale_step},
      {"full-scale sine step", full_scale_sine_step},
  };
  return signals;
}

std::vector<float> make_silence_with_clicks(uint32_t rate, uint16_t channels) {
  std::vector<double> mono(static_cast<std::size_t>(6.0 * rate), 0.0);
  const auto spacing = static_cast<std::size_t>(1.2 * rate);
  for (std::size_t at = spacing / 2; at < mono.size(); at += spacing) {
    mono[at] = 0.5;
    if (at + 1 < mono.size()) mono[at + 1] = -0.3;
  }
  std::vector<float> interleaved(mono.size() * channels);
  for (std::size_t f = 0; f < mono.size(); ++f) {
    std::fill_n(interleaved.begin() + f * channels, channels,
                static_cast<float>(mono[f]));
  }
  return interleaved;
}

}  // namespace agc_bench
