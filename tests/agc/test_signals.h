// SPDX-License-Identifier: BSD-3-Clause
// Generated test signals of the kinds the gain control meets: speech-like
// bursts at varying level, noise, silence, full-scale squares after quiet
// passages, tones arriving at the gain ceiling and extreme samples.
#ifndef TESTS_AGC_TEST_SIGNALS_H
#define TESTS_AGC_TEST_SIGNALS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace agc_test {

enum class Signal { kSpeechLike, kNoise, kSquareAfterQuiet, kToneAfterFaint,
                    kExtremes };
inline constexpr Signal kAllSignals[] = {
    Signal::kSpeechLike, Signal::kNoise, Signal::kSquareAfterQuiet,
    Signal::kToneAfterFaint, Signal::kExtremes};

inline const char *name_of(Signal signal) {
  switch (signal) {
    case Signal::kSpeechLike: return "SpeechLike";
    case Signal::kNoise: return "Noise";
    case Signal::kSquareAfterQuiet: return "SquareAfterQuiet";
    case Signal::kToneAfterFaint: return "ToneAfterFaint";
    case Signal::kExtremes: return "Extremes";
  }
  return "";
}

// Interleaved samples at 16-bit scale (-32768 .. 32767), as doubles.
inline std::vector<double> generate(Signal signal, uint32_t rate,
                                    uint16_t channels, uint32_t frames,
                                    std::mt19937 &random) {
  std::vector<double> out(std::size_t{frames} * channels);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double pi = std::numbers::pi;
  double level = 3000.0;
  for (uint32_t f = 0; f < frames; ++f) {
    const double t = double(f) / rate;
    for (uint16_t c = 0; c < channels; ++c) {
      double v = 0.0;
      switch (signal) {
        case Signal::kSpeechLike: {
          if (f % (rate / 5) == 0 && c == 0)
            level = std::pow(10.0, -4.0 * (random() % 1000) / 1000.0) * 32767.0;
          const double envelope = std::max(0.0, std::sin(2 * pi * 3.0 * t));
          v = level * envelope *
              (0.6 * std::sin(2 * pi * 180.0 * t + c) +
               0.3 * std::sin(2 * pi * 720.0 * t) + 0.1 * unit(random));
          break;
        }
        case Signal::kNoise:
          if (f % (rate / 2) == 0 && c == 0)
            level = std::pow(10.0, -5.0 * (random() % 1000) / 1000.0) * 32767.0;
          v = level * unit(random);
          break;
        case Signal::kSquareAfterQuiet:
          v = t < 1.5 ? 4.0 * unit(random)
                      : (std::fmod(t * 1000.0, 1.0) < 0.5 ? 32767.0 : -32768.0);
          break;
        case Signal::kToneAfterFaint:
          v = t < 1.5 ? 5.0 * (f % 2 ? 1 : -1)
                      : 20000.0 * std::sin(2 * pi * 2000.0 * t);
          break;
        case Signal::kExtremes:
          v = random() % 200 == 0 ? (random() % 2 ? 32767.0 : -32768.0)
                                  : 30.0 * unit(random);
          break;
      }
      out[std::size_t{f} * channels + c] = std::clamp(v, -32768.0, 32767.0);
    }
  }
  return out;
}

// At 32-bit scale the low bits are filled too, so full scale reaches 2^31.
template <typename Sample>
std::vector<Sample> to_samples(const std::vector<double> &scaled16,
                               std::mt19937 &random) {
  std::vector<Sample> samples(scaled16.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if constexpr (sizeof(Sample) == 2) {
      samples[i] = static_cast<Sample>(scaled16[i]);
    } else {
      const double wide = scaled16[i] * 65536.0 + double(random() % 65536);
      samples[i] = static_cast<Sample>(
          std::clamp(wide, -2147483648.0, 2147483647.0));
    }
  }
  return samples;
}

// Period sizes as a transfer meets them: empty, tiny, around one window and
// several windows long.
inline uint32_t next_period_size(std::mt19937 &random) {
  static constexpr uint32_t kSizes[] = {0, 1, 2, 3, 479, 480, 481, 4096};
  return random() % 3 == 0 ? 1 + random() % 5000 : kSizes[random() % 8];
}

}  // namespace agc_test

#endif
