// SPDX-License-Identifier: BSD-3-Clause
#include "test_signal.h"

#include <algorithm>

namespace {

// One period of a sine-like wave over the 32-bit phase circle: two parabolic
// arches, in [-32767, 32767].
std::int64_t wave(std::uint32_t phase) {
  // The signed cast turns the upper half of the circle negative, so x runs through a full period
  // as the phase wraps.
  std::int64_t x = static_cast<std::int32_t>(phase) >> 16;  // -32768..32767
  std::int64_t magnitude = x < 0 ? -x : x;
  // The product is formed before the shift. At x = 16384 it is 2^30, which shifts to 32768, and
  // the clamp brings that peak down to 32767.
  return std::clamp<std::int64_t>(4 * x * (32768 - magnitude) >> 15, -32767,
                                  32767);
}

std::uint32_t phase_step(std::uint32_t frequency, std::uint32_t rate) {
  // A full turn is 2^32, so 12000 Hz at a rate of 48000 steps by 0x40000000, a quarter turn per
  // frame. The 64-bit shift keeps the high bits, and the result fits 32 bits while frequency is
  // below rate.
  return static_cast<std::uint32_t>((std::uint64_t{frequency} << 32) / rate);
}

enum class Segment { silence, tone, noise, burst, step, square, dc, sweep, clicks };
// Must equal the number of enumerators, since make_test_signal casts a random number below it to
// Segment.
constexpr int segment_kinds = 9;

// Carries the phase and the output position from one segment to the next. The buffer must hold
// channels samples for each frame written.
class SegmentWriter {
 public:
  SegmentWriter(SplitMix64 &random, std::uint32_t rate, std::uint16_t channels,
                std::int64_t full_scale, std::int32_t *out)
      : random_(random), rate_(rate), channels_(channels),
        full_scale_(full_scale), out_(out) {}

  // Writes one segment of the given kind and returns the frames written.
  std::uint32_t write(Segment kind, std::uint32_t frames) {
    // The parameters are drawn whatever the kind, and their order fixes the signal a seed gives:
    // moving, adding or dropping a draw changes what follows.
    std::int64_t level = pick_level();
    std::int64_t second_level = pick_level();
    std::uint32_t step = phase_step(pick_frequency(), rate_);
    std::uint32_t sweep_end = phase_step(pick_frequency(), rate_);
    auto burst_on = static_cast<std::uint32_t>(rate_ * random_.between(5, 60) / 1000);
    auto burst_off = static_cast<std::uint32_t>(rate_ * random_.between(20, 400) / 1000);
    auto click_gap = static_cast<std::uint32_t>(random_.between(1, rate_ / 10));
    std::int64_t dc_sign = random_.between(0, 1) ? 1 : -1;
    // Signed, so that a sweep can fall as well as rise. The max avoids dividing by zero for an
    // empty segment.
    std::int64_t sweep_delta =
        (static_cast<std::int64_t>(sweep_end) - step) / std::max<std::uint32_t>(frames, 1);

    for (std::uint32_t frame = 0; frame < frames; ++frame) {
      for (std::uint16_t channel = 0; channel < channels_; ++channel) {
        // Channels differ in phase and level so that no two are alike.
        std::uint32_t phase = phase_ + channel * 0x28000000u;
        std::int64_t amplitude = level >> (channel % 3);
        std::int64_t value = 0;
        switch (kind) {
          case Segment::silence:
            break;
          case Segment::tone:
          case Segment::sweep:
            value = amplitude * wave(phase) / 32767;
            break;
          case Segment::noise:
            value = random_.between(-amplitude, amplitude);
            break;
          case Segment::burst:
            // Sounds for burst_on + 1 frames of each period. With 240 on and 960 off, these are
            // frames 0 to 240 of 1201.
            if (frame % (burst_on + burst_off + 1) <= burst_on)
              value = amplitude * wave(phase) / 32767;
            break;
          case Segment::step:
            if (frame >= frames / 2) amplitude = second_level >> (channel % 3);
            value = amplitude * wave(phase) / 32767;
            break;
          case Segment::square:
            // Full scale reaches the most negative sample value.
            value = static_cast<std::int32_t>(phase) >= 0
                        ? amplitude
                        : -amplitude - (amplitude == full_scale_);
            break;
          case Segment::dc:
            value = dc_sign * amplitude;
            break;
          case Segment::clicks:
            // Single-frame clicks of alternating sign, the first one negative.
            if (frame % click_gap == 0) value = (frame / click_gap) % 2 ? amplitude : -amplitude;
            break;
        }
        *out_++ = static_cast<std::int32_t>(value);
      }
      // Advances once per frame, after all channels have used the same phase, and wraps at a full
      // turn.
      phase_ += step;
      if (kind == Segment::sweep) step = static_cast<std::uint32_t>(step + sweep_delta);
    }
    return frames;
  }

 private:
  // From full scale down by up to 15 halvings, with a random fraction so that
  // levels are rarely powers of two.
  std::int64_t pick_level() {
    if (random_.between(0, 7) == 0) return full_scale_;
    std::int64_t level = full_scale_ >> random_.between(0, 15);
    // Scales by a half to just under one: 4095 becomes 2047 at the lowest factor. Small levels can
    // reach 0.
    return level * random_.between(32768, 65535) >> 16;
  }

  std::uint32_t pick_frequency() {
    // Staying below half the rate avoids aliasing of the fundamental. The rate must be at least
    // 45, or the range is empty and between divides by zero.
    return static_cast<std::uint32_t>(random_.between(20, rate_ * 45 / 100));
  }

  SplitMix64 &random_;
  std::uint32_t rate_;
  std::uint16_t channels_;
  std::int64_t full_scale_;
  std::int32_t *out_;
  std::uint32_t phase_ = 0;
};

// Mostly short and medium segments, some long enough for the slowest gain
// movement to finish.
std::uint32_t pick_segment_frames(SplitMix64 &random, std::uint32_t rate) {
  std::int64_t kind = random.between(0, 9);
  std::int64_t milliseconds = kind < 4   ? random.between(10, 100)
                              : kind < 8 ? random.between(100, 900)
                                         : random.between(1000, 4000);
  // Can be 0 at very low rates; the caller's loop then simply draws another segment.
  return static_cast<std::uint32_t>(rate * milliseconds / 1000);
}

}  // namespace

std::vector<std::int32_t> make_test_signal(std::uint64_t seed,
                                           std::uint32_t rate,
                                           std::uint16_t channels,
                                           std::uint32_t frames,
                                           std::int32_t full_scale) {
  // Widened before multiplying, so the sample count does not wrap at 32 bits.
  std::vector<std::int32_t> samples(std::size_t{frames} * channels);
  SplitMix64 random(seed);
  SegmentWriter writer(random, rate, channels, full_scale, samples.data());
  for (std::uint32_t done = 0; done < frames;) {
    auto kind = static_cast<Segment>(random.between(0, segment_kinds - 1));
    // The cap cuts the last segment short, so the writer fills the buffer exactly.
    done += writer.write(kind, std::min(pick_segment_frames(random, rate), frames - done));
  }
  return samples;
}
