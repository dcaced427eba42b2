// SPDX-License-Identifier: BSD-3-Clause
// Audio meant to break a gain control: segments of 10 ms to half a second
// that jump between levels more than 100 dB apart, full-scale squares, DC
// offsets, lone clicks, silence and runs of the most negative sample, in a
// random order from a seed.
#ifndef AGC_TESTS_RELIABILITY_HOSTILE_AUDIO_H
#define AGC_TESTS_RELIABILITY_HOSTILE_AUDIO_H

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace reliability {

template <typename Sample>
class hostile_audio {
 public:
  hostile_audio(uint64_t seed, unsigned int rate, unsigned int channels)
      : random_(seed), rate_(rate), channels_(channels) {}

  // Writes `frames` interleaved frames.
  void fill(Sample *samples, size_t frames) {
    for (size_t frame = 0; frame < frames; ++frame) {
      if (left_ == 0) start_segment();
      --left_;
      ++position_;
      for (unsigned int channel = 0; channel < channels_; ++channel) {
        *samples++ = next_sample(channel);
      }
    }
  }

 private:
  static constexpr Sample kMin = std::numeric_limits<Sample>::min();
  static constexpr Sample kMax = std::numeric_limits<Sample>::max();
  enum class shape { tone, square, dc, click, silence, most_negative };

  void start_segment() {
    shape_ = static_cast<shape>(std::uniform_int_distribution<int>(0, 5)(random_));
    left_ = std::uniform_int_distribution<uint64_t>(rate_ / 100, rate_ / 2)(random_);
    position_ = 0;
    // Anywhere from 130 dB below full scale to full scale: consecutive
    // segments jump by more than 100 dB.
    const double db = std::uniform_real_distribution<double>(-130.0, 0.0)(random_);
    amplitude_ = static_cast<double>(kMax) * std::pow(10.0, db / 20.0);
    if (std::bernoulli_distribution(0.3)(random_)) amplitude_ = kMax;
    offset_ = std::uniform_int_distribution<Sample>(kMin, kMax)(random_);
    period_ = std::uniform_int_distribution<uint64_t>(2, rate_ / 20)(random_);
  }

  Sample next_sample(unsigned int channel) {
    switch (shape_) {
      case shape::tone: {
        const double phase = 2.0 * M_PI * static_cast<double>(position_) /
                             static_cast<double>(period_);
        return clamp(amplitude_ * std::sin(phase + channel));
      }
      case shape::square:
        return (position_ / (period_ / 2 + 1)) % 2 == 0 ? kMax : kMin;
      case shape::dc:
        return offset_;
      case shape::click:
        return position_ == 1 ? (channel % 2 == 0 ? kMax : kMin) : Sample{0};
      case shape::silence:
        return 0;
      case shape::most_negative:
        return kMin;
    }
    return 0;
  }

  static Sample clamp(double value) {
    if (value >= static_cast<double>(kMax)) return kMax;
    if (value <= static_cast<double>(kMin)) return kMin;
    return static_cast<Sample>(value);
  }

  std::mt19937_64 random_;
  unsigned int rate_;
  unsigned int channels_;
  shape shape_ = shape::silence;
  uint64_t left_ = 0;
  uint64_t position_ = 0;
  uint64_t period_ = 2;
  double amplitude_ = 0.0;
  Sample offset_ = 0;
};

}  // namespace reliability

#endif
