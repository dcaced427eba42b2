// SPDX-License-Identifier: BSD-3-Clause
#include "test_signals.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace agc_bench {
namespace {

// The programme lasts 4 + 1 + 1 = 6 seconds, or 288000 frames at 48 kHz. Its last second peaks at
// -42 + 30 = -12 dB.
constexpr double kSweepSeconds = 4.0;
constexpr double kSweepStartDb = -45.0;
constexpr double kSweepEndDb = -6.0;
constexpr double kQuietSeconds = 1.0;
constexpr double kQuietDb = -42.0;
constexpr double kStepDb = 30.0;
constexpr double kStepSeconds = 1.0;
// Noise at this floor spans half the amplitude either way, about 0.000089, so 16-bit pauses still
// carry values up to 3 units from zero.
constexpr double kPauseFloorDb = -75.0;

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // The unsigned sum and products wrap modulo 2^64, which is well defined, so a seed gives one
  // sequence on every target.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them to 0 up to but not
  // including 1.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  double between(double low, double high) {
    return low + (high - low) * uniform();
  }

 private:
  uint64_t state_;
};

// Amplitude, not power, hence the 20: -6 dB gives about 0.501.
double from_db(double db) { return std::pow(10.0, db / 20.0); }

// A voiced syllable: harmonics of a gliding pitch shaped by two formants,
// under a raised-cosine envelope, with a breath of noise.
class SyllableVoice {
 public:
  // Initialisers run in the order the members are declared, and each between() advances the shared
  // generator. Reordering the fields would change the voices, and pitch_end_ needs pitch_start_
  // set first.
  SyllableVoice(Random &random, double rate)
      : rate_(rate),
        pitch_start_(random.between(95.0, 220.0)),
        pitch_end_(pitch_start_ * random.between(0.8, 1.25)),
        formant1_(random.between(300.0, 900.0)),
        formant2_(random.between(1000.0, 2600.0)) {}

  // Call once per sample with t rising from 0, since the phase carries over from call to call.
  double sample(double t, double duration, Random &random) {
    const double pitch = pitch_start_ + (pitch_end_ - pitch_start_) * t / duration;
    // The pitch glides, so the phase is summed step by step; computing it from t and the current
    // pitch alone would bend the frequency.
    phase_ += 2.0 * std::numbers::pi * pitch / rate_;
    double value = 0.0;
    for (int harmonic = 1; harmonic <= 24; ++harmonic) {
      const double f = pitch * harmonic;
      // Stops short of half the sample rate, where harmonics would alias. At 8 kHz the limit is
      // 3600 Hz, so a 220 Hz pitch keeps harmonic 16 (3520 Hz) and drops 17 (3740 Hz).
      if (f > rate_ * 0.45) break;
      const double weight = formant_weight(f, formant1_) +
                            0.5 * formant_weight(f, formant2_) + 0.02;
      value += weight * std::sin(phase_ * harmonic) / harmonic;
    }
    value += 0.03 * (random.uniform() - 0.5);
    // Zero at both ends and 1 in the middle, so syllables meet without a click.
    const double envelope = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t / duration);
    return value * envelope;
  }

 private:
  static double formant_weight(double f, double centre) {
    const double d = (f - centre) / (0.15 * centre);
    // 1 at the centre and one half at 15 % off it: a 500 Hz formant weighs 575 Hz at 0.5.
    return 1.0 / (1.0 + d * d);
  }

  double rate_;
  double pitch_start_, pitch_end_, formant1_, formant2_;
  double phase_ = 0.0;
};

// Appends `seconds` of syllables at `level_db` (peak, full scale) to mono,
// with pauses between syllables when `pauses` is set.  A level that moves
// from start_db to end_db over the stretch makes the sweep.
void append_speech_of(std::vector<double> &mono, Random &random, double rate,
                      double seconds, double start_db, double end_db,
                      bool pauses) {
  const std::size_t first = mono.size();
  const std::size_t count = static_cast<std::size_t>(seconds * rate);
  mono.resize(first + count, 0.0);
  const double floor = from_db(kPauseFloorDb);
  std::size_t at = 0;
  int syllable = 0;
  while (at < count) {
    const double duration = random.between(0.08, 0.25);
    SyllableVoice voice(random, rate);
    const std::size_t length = static_cast<std::size_t>(duration * rate);
    // Peak-normalise each syllable to the level in force where it starts.
    std::vector<double> shape(length);
    // Starts above zero so that the division below stays defined for a silent or empty shape.
    double peak = 1e-12;
    for (std::size_t i = 0; i < length; ++i) {
      // The whole syllable is generated even when the stretch ends inside it, so the peak is that
      // of the full shape and a cut syllable may stay below its level.
      shape[i] = voice.sample(static_cast<double>(i) / rate, duration, random);
      peak = std::max(peak, std::fabs(shape[i]));
    }
    // Linear in dB: a syllable starting halfway through a sweep from -45 to -6 gets -25.5 dB.
    const double level_db =
        start_db + (end_db - start_db) * static_cast<double>(at) /
                       static_cast<double>(count);
    const double scale = from_db(level_db) / peak;
    for (std::size_t i = 0; i < length && at + i < count; ++i) {
      mono[first + at + i] = shape[i] * scale;
    }
    // May pass count on the last syllable; the copy loops check the bound and the outer loop then
    // ends.
    at += length;
    if (pauses) {
      // Short gaps between syllables, a longer one every few.
      const double gap = ++syllable % 5 == 0 ? random.between(0.3, 0.5)
                                             : random.between(0.03, 0.12);
      const std::size_t gap_length = static_cast<std::size_t>(gap * rate);
      for (std::size_t i = 0; i < gap_length && at + i < count; ++i) {
        mono[first + at + i] = floor * (random.uniform() - 0.5);
      }
      at += gap_length;
    }
  }
}

// Further channels hear the same talker a little later and quieter, over
// their own noise, as a spaced microphone pair would.
std::vector<float> spread(const std::vector<double> &mono, Random &random,
                          double rate, uint16_t channels) {
  const std::size_t frames = mono.size();
  std::vector<float> interleaved(frames * channels);
  for (uint16_t channel = 0; channel < channels; ++channel) {
    // 0.4 ms per channel, truncated to whole frames: channel 1 lags 19 frames at 48 kHz and 6 at
    // 16 kHz. The output keeps the length of mono, so the delayed tail is dropped.
    const std::size_t delay = static_cast<std::size_t>(channel * 0.0004 * rate);
    const double gain = std::pow(0.8, channel);
    for (std::size_t frame = 0; frame < frames; ++frame) {
      const double voice = frame >= delay ? mono[frame - delay] : 0.0;
      // Channel 0 still draws its random numbers, but the zero factor leaves it as plain mono.
      const double noise = from_db(kPauseFloorDb) * (random.uniform() - 0.5) *
                           (channel == 0 ? 0.0 : 1.0);
      interleaved[frame * channels + channel] =
          static_cast<float>(voice * gain + noise);
    }
  }
  return interleaved;
}

}  // namespace

void append_speech(std::vector<double> &mono, uint64_t seed, double rate,
                   double seconds, double start_db, double end_db,
                   bool pauses) {
  Random random(seed);
  append_speech_of(mono, random, rate, seconds, start_db, end_db, pauses);
}

std::vector<float> make_programme(uint32_t rate, uint16_t channels) {
  // One generator runs through the three stretches and the spreading, so changing the length or
  // order of a stretch alters everything drawn after it.
  Random random(0x5EEDF00Dull);
  std::vector<double> mono;
  const double r = rate;
  append_speech_of(mono, random, r, kSweepSeconds, kSweepStartDb, kSweepEndDb,
                   true);
  append_speech_of(mono, random, r, kQuietSeconds, kQuietDb, kQuietDb, false);
  append_speech_of(mono, random, r, kStepSeconds, kQuietDb + kStepDb,
                   kQuietDb + kStepDb, false);
  return spread(mono, random, r, channels);
}

std::vector<float> spread_to_channels(const std::vector<double> &mono,
                                      uint32_t rate, uint16_t channels,
                                      uint64_t seed) {
  Random random(seed);
  return spread(mono, random, rate, channels);
}

std::vector<uint8_t> to_samples(const std::vector<float> &values,
                                const StreamFormat &format) {
  std::vector<uint8_t> bytes(values.size() * format.sample_bytes());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double value = values[i];
    if (format.bits_per_sample == 16) {
      // Full scale maps to 32767 on both sides, so -1 becomes -32767. Values must stay within -1
      // to 1 to fit the sample.
      const int16_t sample = static_cast<int16_t>(std::lround(value * 32767.0));
      std::memcpy(&bytes[i * 2], &sample, 2);
    } else {
      // The factor needs double: a float would round it up to 2147483648, one more than int32_t
      // can hold.
      const int32_t sample =
          static_cast<int32_t>(std::llround(value * 2147483647.0));
      std::memcpy(&bytes[i * 4], &sample, 4);
    }
  }
  return bytes;
}

std::vector<uint8_t> make_programme_samples(const StreamFormat &format) {
  return to_samples(make_programme(format.rate, format.channels), format);
}

}  // namespace agc_bench
