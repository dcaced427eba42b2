// SPDX-License-Identifier: BSD-3-Clause
#include "music_signal.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fixed_seed_noise.h"

namespace agc_bench {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeatSeconds = 0.5;  // 120 beats a minute
constexpr int kBeatsPerChord = 4;

// MIDI note numbers: root and the two notes above it.
constexpr std::array<std::array<int, 3>, 4> kChords = {{
    {60, 64, 67},  // C
    {55, 59, 62},  // G
    {57, 60, 64},  // A minor
    {53, 57, 60},  // F
}};

double frequency_of(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Adds `length` seconds of a note from `start`: harmonics 1..`harmonics`
// at 1/n^`rolloff`, each decaying `decay` times faster than the first,
// under an attack of `attack` seconds.
void add_note(std::vector<double> &out, uint32_t rate, double start,
              double length, double frequency, double amplitude,
              int harmonics, double rolloff, double attack, double decay) {
  const size_t first = static_cast<size_t>(start * rate);
  const size_t frames = static_cast<size_t>(length * rate);
  for (size_t i = 0; i < frames && first + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double rise = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
    // A short release so that no note ends in a step.
    const double fall = std::min(1.0, (length - t) / 0.02);
    double value = 0.0;
    for (int n = 1; n <= harmonics && n * frequency < rate / 2.0; ++n) {
      value += std::exp(-t * decay * n) * std::sin(2.0 * kPi * n * frequency * t) /
               std::pow(n, rolloff);
    }
    out[first + i] += amplitude * rise * fall * value;
  }
}

void add_hihat(std::vector<double> &out, uint32_t rate, double start,
               FixedSeedNoise &noise) {
  const size_t first = static_cast<size_t>(start * rate);
  const size_t frames = static_cast<size_t>(0.08 * rate);
  double previous = 0.0;
  for (size_t i = 0; i < frames && first + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double white = 2.0 * noise.uniform() - 1.0;
    // A first difference: the noise tilted towards the treble.
    out[first + i] += 0.15 * std::exp(-t / 0.015) * (white - previous);
    previous = white;
  }
}

}  // namespace

std::vector<float> make_music(double seconds, uint32_t rate) {
  std::vector<double> mix(static_cast<size_t>(seconds * rate), 0.0);
  FixedSeedNoise noise(0x2545F4914F6CDD1Dull);
  const double chord_seconds = kBeatSeconds * kBeatsPerChord;
  for (int bar = 0; bar * chord_seconds < seconds; ++bar) {
    const auto &chord = kChords[static_cast<size_t>(bar) % kChords.size()];
    const double start = bar * chord_seconds;
    // String pad: slow attack, held for the bar, rich in harmonics.
    for (int note : chord) {
      add_note(mix, rate, start, chord_seconds, frequency_of(note), 0.10, 8,
               1.0, 0.3, 0.0);
    }
    for (int beat = 0; beat < kBeatsPerChord; ++beat) {
      const double at = start + beat * kBeatSeconds;
      // Plucked bass, two octaves below the root.
      add_note(mix, rate, at, kBeatSeconds, frequency_of(chord[0] - 24), 0.45,
               4, 1.5, 0.005, 3.0);
      // Piano-like chord on beats one and three.
      if (beat % 2 == 0) {
        for (int note : chord) {
          add_note(mix, rate, at, 2 * kBeatSeconds, frequency_of(note + 12),
                   0.18, 6, 1.2, 0.003, 1.5);
        }
      }
      add_hihat(mix, rate, at, noise);
      add_hihat(mix, rate, at + kBeatSeconds / 2, noise);
    }
  }
  double peak = 0.0;
  for (double x : mix) peak = std::max(peak, std::fabs(x));
  std::vector<float> result(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) result[i] = static_cast<float>(mix[i] / peak);
  return result;
}

}  // namespace agc_bench
