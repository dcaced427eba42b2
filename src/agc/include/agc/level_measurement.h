// SPDX-License-Identifier: BSD-3-Clause
/* Peak and RMS level of one analysis window of interleaved samples. */
#ifndef AGC_LEVEL_MEASUREMENT_H
#define AGC_LEVEL_MEASUREMENT_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "agc/kept_weights.h"
#include "agc/saturating_conversions.h"
#include "agc/truncated_square_root.h"
#include "exact_arithmetic/unpacked_arithmetic.h"

namespace agc {

struct window_levels {
  uint32_t peak; /* largest sample magnitude of any channel */
  uint32_t rms;  /* largest per-channel RMS level */
};

/* The unsigned magnitude: -32768 gives 32768, -2^31 gives 2^31. */
template <typename Sample>
constexpr uint32_t magnitude(Sample sample) {
  const uint32_t bits = static_cast<uint32_t>(sample);
  return sample < 0 ? 0u - bits : bits;
}
static_assert(magnitude<int16_t>(-32768) == 32768u);
static_assert(magnitude<int32_t>(-2147483647 - 1) == 2147483648u);
static_assert(magnitude<int32_t>(2147483647) == 2147483647u);

/* The weight the mean square keeps of its value at sample index + 1
 * (count): from the table up to its end, divided beyond it. */
inline double kept_weight(uint32_t index, double count) {
  return index < kMaxWeightIndex ? kKeptWeights[index + 1]
                                 : (count - 1.0) / count;
}

/* Largest magnitude among `count` samples: that of the largest or of the
 * smallest value, which the lanes of two vectors keep in the samples' own
 * type. */
template <typename Sample>
uint32_t peak_of(const Sample *samples, std::size_t count) {
#if AGC_INTEGER_ARITHMETIC
  // Targets without floating-point hardware have no vector unit either:
  // the lanes would be taken apart, so one sample at a time costs less.
  Sample high = 0, low = 0;
  for (std::size_t i = 0; i < count; ++i) {
    high = std::max(high, samples[i]);
    low = std::min(low, samples[i]);
  }
  return std::max(magnitude(high), magnitude(low));
#else
  constexpr std::size_t kLanes = 16 / sizeof(Sample);
  typedef Sample chunk __attribute__((vector_size(16)));
  chunk highest{}, lowest{};
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    chunk read;
    std::memcpy(&read, samples + i, sizeof read);
    highest = read > highest ? read : highest;
    lowest = read < lowest ? read : lowest;
  }
  Sample high = 0, low = 0;
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    high = std::max(high, highest[lane]);
    low = std::min(low, lowest[lane]);
  }
  for (; i < count; ++i) {
    high = std::max(high, samples[i]);
    low = std::min(low, samples[i]);
  }
  return std::max(magnitude(high), magnitude(low));
#endif
}

/* Mean squares of `Group` adjacent channels side by side, each lane
 * rounding exactly like the scalar rule m = x^2 / n + ((n - 1) / n) * m in
 * double precision, so its value is fixed to the last bit (480 samples of
 * 1000 end a hair below 1000000, an RMS of 999). */
template <std::size_t Group>
struct rms_lanes {
  typedef double type __attribute__((vector_size(Group * sizeof(double))));
};
template <>
struct rms_lanes<1> {
  typedef double type;
};

template <std::size_t Group, typename Sample>
uint32_t plain_group_rms(const Sample *input, uint32_t first_frame,
                         uint32_t end_frame, uint16_t channels,
                         std::size_t first) {
  using lanes = typename rms_lanes<Group>::type;
  lanes mean_square{};
  double count = 1.0;
  const Sample *frame_samples =
      input + std::size_t{first_frame} * channels + first;
  for (uint32_t index = 0; index < end_frame - first_frame;
       ++index, frame_samples += channels) {
    lanes x;
    if constexpr (Group == 1) {
      x = static_cast<double>(frame_samples[0]);
    } else {
      for (std::size_t g = 0; g < Group; ++g)
        x[g] = static_cast<double>(frame_samples[g]);
    }
    mean_square = (x * x) / count + kept_weight(index, count) * mean_square;
    count = count + 1.0;
  }
  if constexpr (Group == 1) {
    return truncated_square_root(mean_square);
  } else {
    uint32_t rms = 0;
    for (std::size_t g = 0; g < Group; ++g)
      rms = std::max(rms, truncated_square_root(mean_square[g]));
    return rms;
  }
}

/* The mean square of one channel by the same rule, from integer routines
 * with the same bits, for targets without floating-point hardware: x^2 is
 * an exact integer (of 32 bits at most for 16-bit samples, which saves
 * half the division's products), and (n - 1) / n comes from the table.  Windows up to
 * kMaxDivisor frames. */
template <typename Sample>
double integer_mean_square(const Sample *input, uint32_t first_frame,
                           uint32_t end_frame, uint16_t channels) {
  namespace unpacked = exact::unpacked;
  unpacked::value mean_square = unpacked::kZero;
  uint32_t count = 1;
  for (uint32_t frame = first_frame; frame < end_frame; ++frame, ++count) {
    const uint64_t x = magnitude(input[std::size_t{frame} * channels]);
    // A zero term adds nothing, and a zero mean keeps nothing (so does the
    // first sample's weight, 0): each of them leaves one operation.
    if (x == 0) {
      mean_square =
          unpacked::multiply<53>(kUnpackedKeptWeights<53>[count], mean_square);
      continue;
    }
    unpacked::value term;
    if constexpr (sizeof(Sample) == 2) {  // x^2 <= 2^30
      term = unpacked::divide_narrow<53>(
          unpacked::from_narrow_integer<53>(static_cast<uint32_t>(x * x)), count);
    } else {
      term = unpacked::divide<53>(
          unpacked::from_square<53>(static_cast<uint32_t>(x)), count);
    }
    if (mean_square.significand == 0) {
      mean_square = term;
      continue;
    }
    mean_square = unpacked::add_nonzero<53>(
        term, unpacked::multiply_nonzero<53>(kUnpackedKeptWeights<53>[count],
                                             mean_square));
  }
  return unpacked::to_double(mean_square);
}

template <std::size_t Group, typename Sample>
uint32_t group_rms(const Sample *input, uint32_t first_frame,
                   uint32_t end_frame, uint16_t channels, std::size_t first) {
#if AGC_INTEGER_ARITHMETIC
  if (end_frame - first_frame <= exact::unpacked::kMaxDivisor) {
    uint32_t rms = 0;
    for (std::size_t g = 0; g < Group; ++g) {
      const double mean_square = integer_mean_square(
          input + first + g, first_frame, end_frame, channels);
      rms = std::max(rms, truncated_square_root(mean_square));
    }
    return rms;
  }
#endif
  return plain_group_rms<Group>(input, first_frame, end_frame, channels, first);
}

/* The exact sum of squares of one channel of 16-bit samples, `stride`
 * apart, and its largest and smallest sample (0 when all are above or
 * below it), in one multiply-accumulate a sample. */
struct channel_squares {
  uint64_t sum;
  int16_t high, low;
};

inline channel_squares squares_of(const int16_t *samples, uint32_t frames,
                                  uint16_t stride) {
  int16_t high = 0, low = 0;
  int64_t squares = 0;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const int16_t x = samples[std::size_t{frame} * stride];
    squares += int64_t{x} * x;
    high = std::max(high, x);
    low = std::min(low, x);
  }
  return {static_cast<uint64_t>(squares), high, low};
}

/* The same for 32-bit samples: the sum in two words, the upper one
 * counting the carries out of the lower. */
struct wide_channel_squares {
  uint64_t sum_low;
  uint32_t sum_high;
  int32_t high, low;
};

inline wide_channel_squares squares_of(const int32_t *samples,
                                       uint32_t frames, uint16_t stride) {
  wide_channel_squares squares{0, 0, 0, 0};
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const int32_t x = samples[std::size_t{frame} * stride];
    const auto square = static_cast<uint64_t>(int64_t{x} * x);
    squares.sum_low += square;
    squares.sum_high += squares.sum_low < square;
    squares.high = std::max(squares.high, x);
    squares.low = std::min(squares.low, x);
  }
  return squares;
}

/* The RMS level of a channel of 32-bit samples, from its sum of squares
 * where that tells it, as integer_window_levels() below argues: the
 * recursion's m (whose x^2 is rounded too, which its bound takes in) lies
 * within 2^-42 of S / n, so between (S / n)(1 - 2^-39) and
 * (S / n)(1 + 2^-39) with the roundings of working those out, and where
 * both give the same truncated root, so does m. */
inline bool rms_from_squares(const wide_channel_squares &squares,
                             uint32_t frames, uint32_t &rms) {
  const double sum = static_cast<double>(squares.sum_high) * 0x1p64 +
                     static_cast<double>(squares.sum_low);
  const double mean = sum / static_cast<double>(frames);
  return truncated_square_root_between(mean * (1.0 - 0x1p-39),
                                       mean * (1.0 + 0x1p-39), rms);
}

/* Peak and RMS level of windows on targets without floating-point
 * hardware: one pass a channel takes its extremes and the exact sum of
 * squares S, and the RMS level, trunc(sqrt(m)) of the recursion above,
 * comes from S (for 32-bit samples as rms_from_squares() says).  For 16-bit
 * samples:  The recursion's three roundings a frame, all of
 * non-negative values, leave m within (1 + 2^-53)^(3n) - 1 < 2^-42 of the
 * exact mean S / n for n up to the table of the integer routines, and as
 * that mean is at most 2^30, within 2^-12 of it.  A mean that is no square
 * lies at least 1 / n > 2^-9 from the nearest squares k^2 and (k + 1)^2
 * (n k^2 is a whole number), so m lies strictly between them too, and its
 * square root, rounded, in [k, k + 1): the level is k, the largest k with
 * n k^2 <= S.  A mean that is a square k^2 can come out a hair below it
 * (480 samples of 1000 give 999): those windows, and longer ones, take the
 * recursion itself, as do the 32-bit ones the bracket does not tell. */
template <typename Sample>
window_levels integer_window_levels(const Sample *input, uint32_t first_frame,
                                    uint32_t end_frame, uint16_t channels) {
  window_levels levels{0, 0};
  const uint32_t frames = end_frame - first_frame;
  const Sample *window = input + std::size_t{first_frame} * channels;
  for (uint16_t channel = 0; channel < channels; ++channel) {
    const auto squares = squares_of(window + channel, frames, channels);
    uint32_t rms = 0;
    bool told = frames <= exact::unpacked::kMaxDivisor;
    if constexpr (sizeof(Sample) == 2) {
      if (squares.sum != 0) {
        rms = integer_square_root(static_cast<uint32_t>(squares.sum / frames));
        told = told && uint64_t{rms} * rms * frames != squares.sum;
      }
    } else {
      if (squares.sum_low != 0 || squares.sum_high != 0)
        told = told && rms_from_squares(squares, frames, rms);
    }
    if (!told)
      rms = group_rms<1>(input, first_frame, end_frame, channels, channel);
    levels.peak = std::max(
        {levels.peak, magnitude(squares.high), magnitude(squares.low)});
    levels.rms = std::max(levels.rms, rms);
  }
  return levels;
}

/* Frames [first_frame, end_frame), every channel. */
template <typename Sample>
window_levels measure_window(const Sample *input, uint32_t first_frame,
                            uint32_t end_frame, uint16_t channels) {
  window_levels levels{0, 0};
  if (channels == 0) return levels;
#if AGC_INTEGER_ARITHMETIC
  return integer_window_levels(input, first_frame, end_frame, channels);
#endif
  levels.peak = peak_of(input + std::size_t{first_frame} * channels,
                        std::size_t{end_frame - first_frame} * channels);
  std::size_t first = 0;
  for (; first + 2 <= channels; first += 2)
    levels.rms = std::max(
        levels.rms, group_rms<2>(input, first_frame, end_frame, channels, first));
  if (first < channels)
    levels.rms = std::max(
        levels.rms, group_rms<1>(input, first_frame, end_frame, channels, first));
  return levels;
}

}  // namespace agc

#endif
