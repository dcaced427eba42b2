// SPDX-License-Identifier: BSD-3-Clause
/* Four frames of one or two channels at a time in vector lanes: equals
 * the frame-by-frame pass (ramp_frames in ramp_pass.h) over four frames
 * where none of their samples cuts or saturates, and declines the rest.
 *
 * A block where no scaled sample exceeds the clip level has no cut, so its
 * gains are the plain sequence of increments, and where every scaled
 * sample also lies strictly inside the sample range (which NaN does not)
 * storing it needs no saturation.  Each lane rounds exactly like the
 * scalar operations, so such a block gets the same bits at once. */
#ifndef AGC_RAMP_RAMP_LANES_H
#define AGC_RAMP_RAMP_LANES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "exact_arithmetic/vector_target.h"
#include "ramp/binade_run.h"
#if AGC_VECTOR_SSE2
#include "x86/ramp_lanes_sse2.h"
#endif

namespace agc::ramp {

inline constexpr uint32_t kBlockFrames = 4;
typedef float ramp_real __attribute__((vector_size(16)));
typedef int32_t ramp_whole __attribute__((vector_size(16)));

/* Writes the four frames from `frame` on (unless only looking for cuts)
 * and returns true if none of their samples needs a cut or saturation;
 * otherwise writes nothing.  `four` holds the four frames' gains.  The
 * SSE2 form is in x86/ramp_lanes_sse2.h. */
template <bool Write, uint16_t Channels, typename Sample>
[[gnu::always_inline]] inline bool ramp_block_without_cut(const Sample *input, Sample *output,
                            uint32_t frame, ramp_real four,
                            float clip_level) {
#if AGC_VECTOR_SSE2
  return x86::block_without_cut<Write, Channels>(
      input, output, std::size_t{frame} * Channels, (__m128)four, clip_level);
#else
  typedef Sample samples __attribute__((vector_size(4 * sizeof(Sample))));
  constexpr float kRange = sizeof(Sample) == 2 ? 32768.0f : 2147483648.0f;
  const std::size_t first = std::size_t{frame} * Channels;
  // Four samples per vector: the four frames, or two frames of a pair.
  ramp_real gains[Channels];
  if constexpr (Channels == 1) {
    gains[0] = four;
  } else {
    gains[0] = __builtin_shufflevector(four, four, 0, 0, 1, 1);
    gains[1] = __builtin_shufflevector(four, four, 2, 2, 3, 3);
  }
  ramp_real y[Channels];
  ramp_whole inside = ramp_whole{} - 1;
  for (uint16_t v = 0; v < Channels; ++v) {
    samples read;
    std::memcpy(&read, input + first + 4 * v, sizeof read);
    // Through whole numbers: a direct conversion of 16-bit lanes would go
    // one lane at a time.
    y[v] = __builtin_convertvector(__builtin_convertvector(read, ramp_whole),
                                   ramp_real) *
           gains[v];
    const ramp_real size = y[v] < 0.0f ? -y[v] : y[v];
    inside &= (size <= clip_level) & (size < kRange);
  }
  inside &= __builtin_shufflevector(inside, inside, 2, 3, 0, 1);
  inside &= __builtin_shufflevector(inside, inside, 1, 0, 3, 2);
  if (inside[0] == 0) return false;
  if constexpr (Write && Channels == 2 && sizeof(Sample) == 2) {
    // Both vectors narrowed at once, which the lanes do in a few shuffles.
    typedef int32_t whole_pair __attribute__((vector_size(32)));
    typedef Sample samples_pair __attribute__((vector_size(16)));
    const whole_pair both = __builtin_shufflevector(
        __builtin_convertvector(y[0], ramp_whole),
        __builtin_convertvector(y[1], ramp_whole), 0, 1, 2, 3, 4, 5, 6, 7);
    const samples_pair written = __builtin_convertvector(both, samples_pair);
    std::memcpy(output + first, &written, sizeof written);
  } else if constexpr (Write) {
    for (uint16_t v = 0; v < Channels; ++v) {
      const samples written = __builtin_convertvector(
          __builtin_convertvector(y[v], ramp_whole), samples);
      std::memcpy(output + first + 4 * v, &written, sizeof written);
    }
  }
  return true;
#endif
}

/* How many whole blocks in a row the run stands for from its bits on, as
 * block_gains finds them one after another. */
inline uint32_t run_blocks(const linear_run &run) {
  const int64_t block_step = int64_t{run.step} * kBlockFrames;
  if (block_step == 0) return UINT32_MAX;
  const int64_t room = block_step > 0 ? int64_t{run.high} - run.bits
                                      : int64_t{run.bits} - run.low;
  if (room < 0) return 0;
  return static_cast<uint32_t>(
      std::min<int64_t>(room / (block_step > 0 ? block_step : -block_step),
                        UINT32_MAX));
}

/* At most `blocks` blocks from `frame` on, each with the gains the run
 * gives it (`steps` holds its step times 1 to 4), as block_gains and
 * ramp_block_without_cut take them block after block, up to the first
 * that needs a cut; returns how many it wrote.  The gains' bits move from
 * block to block by one integer add, so nothing longer carries from one
 * block to the next. */
template <bool Write, uint16_t Channels, typename Sample>
uint32_t ramp_run_blocks(const Sample *input, Sample *output, uint32_t frame,
                         const linear_run &run, ramp_whole steps,
                         uint32_t blocks, float clip_level) {
  ramp_whole bits = static_cast<int32_t>(run.bits) + steps;
  const ramp_whole block_step =
      ramp_whole{} + static_cast<int32_t>(kBlockFrames) * run.step;
  uint32_t done = 0;
  for (; done < blocks; ++done, frame += kBlockFrames) {
    ramp_real four;
    std::memcpy(&four, &bits, sizeof four);
    if (!ramp_block_without_cut<Write, Channels>(input, output, frame, four,
                                                 clip_level))
      break;
    bits += block_step;
  }
  return done;
}

/* The gains of the four frames after `gain`: from the run's bits where the
 * run holds for all four (`steps` holds the run's step times 1 to 4),
 * which spares four dependent additions; otherwise added one after
 * another. */
inline ramp_real block_gains(const linear_run &run, ramp_whole steps,
                             float gain, float increment, bool &from_run) {
  from_run = run.valid && run_holds(run, run_bits_after(run, kBlockFrames));
  if (from_run) {
    const ramp_whole bits = static_cast<int32_t>(run.bits) + steps;
    ramp_real four;
    std::memcpy(&four, &bits, sizeof four);
    return four;
  }
  const float g1 = gain + increment;
  const float g2 = g1 + increment;
  const float g3 = g2 + increment;
  return ramp_real{g1, g2, g3, g3 + increment};
}

}  // namespace agc::ramp

#endif
