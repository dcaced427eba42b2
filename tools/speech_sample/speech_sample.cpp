// SPDX-License-Identifier: BSD-3-Clause
// agc_speech_sample: writes a short, reproducible speech-like test signal
// for the demonstration and the tests: voiced syllables (a pitch with
// harmonics shaped by two formants, under a smooth envelope) grouped into
// words and phrases of varying loudness, with pauses and one stretch of
// near-silence, scaled so that its loudest speech peak sits at a chosen
// level, over a faint background noise.
#include <sndfile.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A fixed-seed generator, so that every run writes the same file.
class Random {
 public:
  double uniform(double low, double high) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const double unit = static_cast<double>(state_ >> 11) * 0x1.0p-53;
    return low + (high - low) * unit;
  }

 private:
  uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

// Gain of a resonance at `frequency` for a harmonic at `harmonic` Hz.
double formant(double harmonic, double frequency, double bandwidth) {
  const double x = (harmonic - frequency) / bandwidth;
  return 1.0 / (1.0 + x * x);
}

void add_syllable(std::vector<double> &signal, size_t start, size_t length,
                  double amplitude, double pitch, double formant1,
                  double formant2, double rate) {
  for (size_t i = 0; i < length && start + i < signal.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double position = static_cast<double>(i) / static_cast<double>(length);
    const double envelope = std::sin(kPi * position) * std::sin(kPi * position);
    const double f0 = pitch * (1.0 + 0.08 * std::sin(2.0 * kPi * 3.0 * t));
    double value = 0.0;
    for (int h = 1; h * f0 < 4000.0 && h * f0 < rate / 2.0; ++h) {
      const double weight =
          formant(h * f0, formant1, 120.0) + 0.6 * formant(h * f0, formant2, 200.0);
      value += weight * std::sin(2.0 * kPi * h * f0 * t) / h;
    }
    signal[start + i] += amplitude * envelope * value;
  }
}

std::vector<double> speech_like(double seconds, double rate) {
  Random random;
  std::vector<double> signal(static_cast<size_t>(seconds * rate), 0.0);
  size_t at = static_cast<size_t>(0.3 * rate);
  int phrase = 0;
  while (at < signal.size()) {
    // Phrases alternate in loudness, as a speaker turning away would.
    const double phrase_amplitude = phrase % 3 == 1 ? 0.5 : 1.0;
    const int words = 3 + static_cast<int>(random.uniform(0.0, 3.0));
    for (int w = 0; w < words && at < signal.size(); ++w) {
      const int syllables = 1 + static_cast<int>(random.uniform(0.0, 3.0));
      for (int s = 0; s < syllables; ++s) {
        const size_t length =
            static_cast<size_t>(random.uniform(0.12, 0.28) * rate);
        add_syllable(signal, at, length,
                     phrase_amplitude * random.uniform(0.6, 1.0),
                     random.uniform(110.0, 190.0), random.uniform(400.0, 800.0),
                     random.uniform(1100.0, 2200.0), rate);
        at += length;
      }
      at += static_cast<size_t>(random.uniform(0.05, 0.25) * rate);
    }
    // A long pause after the second phrase lets the gain fall back.
    at += static_cast<size_t>((phrase == 1 ? 1.5 : 0.4) * rate);
    ++phrase;
  }
  return signal;
}

}  // namespace

int main(int argc, char **argv) {
  std::string path;
  int rate = 48000;
  int channels = 1;
  int bits = 16;
  int seconds = 6;
  double peak_db = -35.0;
  double noise_db = -65.0;

  CLI::App app{
      "Writes a reproducible speech-like test signal as a WAV file: voiced "
      "syllables in words and phrases of varying loudness, with pauses.",
      "agc_speech_sample"};
  app.add_option("output", path, "WAV file to write")->required();
  app.add_option("--rate", rate, "Sample rate, Hz")
      ->capture_default_str()
      ->check(CLI::Range(8000, 192000));
  app.add_option("--channels", channels, "Channels (all carry the same signal)")
      ->capture_default_str()->check(CLI::Range(1, 64));
  app.add_option("--bits", bits, "Sample width: 16, 24 or 32")
      ->capture_default_str()->check(CLI::IsMember({16, 24, 32}));
  app.add_option("--seconds", seconds, "Length in whole seconds")
      ->capture_default_str()->check(CLI::Range(1, 3600));
  app.add_option("--peak", peak_db, "Level of the loudest sample, dBFS")
      ->capture_default_str()->check(CLI::Range(-90.0, 0.0));
  app.add_option("--noise", noise_db,
                 "Level of the background noise under the speech, dBFS")
      ->capture_default_str()->check(CLI::Range(-120.0, 0.0));
  CLI11_PARSE(app, argc, argv);

  std::vector<double> signal = speech_like(seconds, rate);
  double largest = 0.0;
  for (double value : signal) largest = std::max(largest, std::fabs(value));
  const double full_scale = std::ldexp(1.0, bits - 1) - 1.0;
  const double scale = full_scale * std::pow(10.0, peak_db / 20.0) / largest;
  // Room noise, uniform, its peak at the noise level.
  Random noise;
  const double noise_amplitude = full_scale * std::pow(10.0, noise_db / 20.0);
  for (double &value : signal) {
    value = value * scale + noise.uniform(-noise_amplitude, noise_amplitude);
  }

  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | (bits == 16   ? SF_FORMAT_PCM_16
                                 : bits == 24 ? SF_FORMAT_PCM_24
                                              : SF_FORMAT_PCM_32);
  // libsndfile takes every width as 32-bit values, the sample at the top.
  const int32_t to_32_bit = bits == 16 ? 65536 : bits == 24 ? 256 : 1;
  SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "agc_speech_sample: %s: %s\n", path.c_str(),
                 sf_strerror(nullptr));
    return 1;
  }
  std::vector<int32_t> frame(static_cast<size_t>(channels));
  bool written = true;
  for (double value : signal) {
    const double scaled = std::round(value);
    for (int32_t &sample : frame) {
      sample = static_cast<int32_t>(scaled) * to_32_bit;
    }
    written = written && sf_writef_int(file, frame.data(), 1) == 1;
  }
  if (sf_close(file) != 0 || !written) {
    std::fprintf(stderr, "agc_speech_sample: %s: write failed\n", path.c_str());
    std::remove(path.c_str());
    return 1;
  }
  return 0;
}
