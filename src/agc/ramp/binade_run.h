// SPDX-License-Identifier: BSD-3-Clause
/* Gains that step by one increment within one binade, in closed form: an
 * acceleration of the serial sums gain + increment + increment + ... that
 * every pass adds frame by frame (exact::add), with the same bits.
 *
 * For g in [2^k, 2^(k+1)) with last place u, fl(g + d) = g + r * u for one
 * integer r wherever the sum stays inside the binade, unless d is an odd
 * multiple of u / 2 (a tie, which rounds by the parity of g).  So the bit
 * patterns of such a run of gains rise or fall by the same integer from
 * frame to frame: the gain at any frame of it is one multiply-add on the
 * bits, with no additions one after another, and without floating-point
 * hardware a step is an integer add. */
#ifndef AGC_RAMP_BINADE_RUN_H
#define AGC_RAMP_BINADE_RUN_H

#include <bit>
#include <cstdint>

#include "exact_arithmetic/exact_arithmetic.h"

namespace agc::ramp {

/* Gains stepping by one increment inside one binade: the bits of the gain
 * before the run's next frame, what each frame adds to them, and the bits
 * the run may reach, so that every sum it stands for lies within the
 * binade: one place below its top, and with a falling increment one place
 * above its bottom. */
struct linear_run {
  bool valid;
  uint32_t bits;
  int32_t step;
  uint32_t low, high;
};

/* The run from a positive normal gain, when the increment rounds the same
 * at both parities of the last place (no tie); not valid otherwise. */
inline linear_run linear_run_from(float gain, float increment) {
  const uint32_t bits = std::bit_cast<uint32_t>(gain);
  const uint32_t exponent = bits >> 23;  // with the sign bit: positive only
  if (exponent - 1 >= 254) return {false, 0, 0, 0, 0};
  // increment < 0 on its bits, which takes no library call without
  // floating-point hardware: the sign set, and neither -0 nor a NaN.
  const bool falling =
      std::bit_cast<uint32_t>(increment) - 0x80000001u < 0x7F800000u;
  const uint32_t low = (exponent << 23) + (falling ? 1u : 0u);
  const uint32_t high = ((exponent + 1) << 23) - 1;
  const uint32_t next = std::bit_cast<uint32_t>(exact::add(gain, increment));
  const uint32_t flipped = bits ^ 1u;
  const uint32_t flipped_next = std::bit_cast<uint32_t>(
      exact::add(std::bit_cast<float>(flipped), increment));
  if (next < low || next > high || flipped_next < low || flipped_next > high)
    return {false, 0, 0, 0, 0};
  const auto step = static_cast<int32_t>(next - bits);
  if (static_cast<int32_t>(flipped_next - flipped) != step)
    return {false, 0, 0, 0, 0};
  return {true, bits, step, low, high};
}

/* The gain's bits after `frames` frames of the run, for as long as they
 * stay within the run's bits. */
inline uint32_t run_bits_after(const linear_run &run, uint32_t frames) {
  return run.bits +
         static_cast<uint32_t>(static_cast<int32_t>(frames) * run.step);
}

/* Whether the run still stands for the sums at a gain of these bits: the
 * bits move one way, so only the bound they move toward can be crossed. */
inline bool run_holds(const linear_run &run, uint32_t bits) {
  return run.step < 0 ? bits >= run.low : bits <= run.high;
}

/* The gain after `frames` more frames of one increment: the serial sums,
 * one multiply-add on the bits per binade they pass through, and one
 * addition at each binade's edge or where no run serves. */
inline float gain_after_frames(float gain, float increment, uint32_t frames) {
  while (frames != 0) {
    const linear_run run = linear_run_from(gain, increment);
    if (run.valid && run.step != 0) {
      // The steps that keep the bits within the run's bounds.
      uint32_t room = 0;
      if (run.step > 0)
        room = (run.high - run.bits) / static_cast<uint32_t>(run.step);
      else if (run.bits >= run.low)
        room = (run.bits - run.low) / static_cast<uint32_t>(-run.step);
      const uint32_t steps = room < frames ? room : frames;
      gain = std::bit_cast<float>(run_bits_after(run, steps));
      frames -= steps;
      if (frames == 0) break;
    } else if (run.valid) {
      return gain;  // an increment below half a place leaves the gain
    }
    gain = exact::add(gain, increment);
    --frames;
  }
  return gain;
}

/* The gains of successive frames from one increment.  Without
 * floating-point hardware an addition is an integer routine, and within a
 * run it is one integer add on the bits, worth setting up over a few
 * frames; with the hardware a plain addition. */
class gain_stepper {
 public:
  [[gnu::always_inline]] void start(float gain, float increment,
                                    uint32_t frames) {
    if constexpr (AGC_INTEGER_ARITHMETIC) {
      constexpr uint32_t kFramesForRun = 16;
      run_ = frames >= kFramesForRun ? linear_run_from(gain, increment)
                                     : linear_run{false, 0, 0, 0, 0};
    }
  }

  // The gain after `gain` (the last one this gave, or the start's).
  [[gnu::always_inline]] float next(float gain, float increment) {
    if constexpr (AGC_INTEGER_ARITHMETIC) {
      const uint32_t bits = run_.bits + static_cast<uint32_t>(run_.step);
      if (run_.valid && run_holds(run_, bits)) {
        run_.bits = bits;
        return std::bit_cast<float>(bits);
      }
      const float sum = exact::add(gain, increment);
      // Past the binade's edge, the next binade's run.
      if (run_.valid) run_ = linear_run_from(sum, increment);
      return sum;
    } else {
      return exact::add(gain, increment);
    }
  }

 private:
  linear_run run_{false, 0, 0, 0, 0};
};

}  // namespace agc::ramp

#endif
