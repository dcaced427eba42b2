// SPDX-License-Identifier: BSD-3-Clause
// The per-window gain step and its movement bookkeeping.
#include <cstdint>

#include <gtest/gtest.h>

#include "agc/agc.h"
#include "agc/agc_unexported.h"

namespace {

// Calls agc_update_gain directly on small states that hold just a gain, a mode and a step count,
// with everything else zero, and checks those three fields after each call. A running movement
// adds the remaining distance divided by the remaining windows; a change of the requested mode
// restarts the count, and a movement with no windows left jumps to the desired gain and settles.
// The states are plain values without a history, so nothing has to be freed.
agc_state state_with(float gain, uint32_t gain_mode, uint32_t steps) {
  agc_state state{};
  state.gain = gain;
  state.gain_mode = gain_mode;
  state.gain_mode_steps = steps;
  return state;
}

TEST(AgcUpdateGain, MovementOfFourWindowsThenSettlesThenRestarts) {
  struct Step {
    float gain;
    uint32_t gain_mode, steps;
  };
  // Level 4115 against a target of 8230: a desired gain of exactly 2.
  const Step expected[] = {{1.25f, 0, 1}, {1.5f, 0, 2}, {1.75f, 0, 3},
                           {2.0f, 0, 4},  {2.0f, 2, 4},  // movement over
                           {2.0f, 0, 1}};                // a new one starts
  agc_state state = state_with(1.0f, AGC_GAIN_MODE_BELOW_TARGET, 0);
  int call = 1;
  for (const Step &step : expected) {
    // The request never changes, so progress comes from the state alone. Each of the first four
    // calls adds 0.25, for instance (2 - 1.25) / 3 on the second. The fifth finds no windows left
    // and settles, keeping the count of 4; the sixth sees a mode other than the settled one and
    // starts over at step 1.
    agc_update_gain(8230, &state, nullptr, 4115, AGC_GAIN_MODE_BELOW_TARGET, 4);
    EXPECT_EQ(state.gain, step.gain) << "call " << call;
    EXPECT_EQ(state.gain_mode, step.gain_mode) << "call " << call;
    EXPECT_EQ(state.gain_mode_steps, step.steps) << "call " << call;
    ++call;
  }
}

TEST(AgcUpdateGain, ImmediateMovesJumpToTheDesiredGain) {
  struct Case {
    const char *what;
    agc_state before;
    uint32_t level, gain_mode, windows;
    float gain;
    uint32_t gain_mode_after, steps_after;
  };
  const Case cases[] = {
      {"settled request during an above-target movement",
       state_with(3.0f, AGC_GAIN_MODE_ABOVE_TARGET, 7), 4115,
       AGC_GAIN_MODE_SETTLED, 0, 2.0f, AGC_GAIN_MODE_SETTLED, 0},
      {"new movement of length 0", state_with(3.0f, AGC_GAIN_MODE_SETTLED, 2),
       4115, AGC_GAIN_MODE_BELOW_TARGET, 0, 2.0f, AGC_GAIN_MODE_SETTLED, 0},
      // A finished movement leaves its step count behind; settled requests
      // after it must still be immediate rather than 2^32 windows long.
      {"settled request with steps left from a finished movement",
       state_with(3.0f, AGC_GAIN_MODE_SETTLED, 4), 4115, AGC_GAIN_MODE_SETTLED,
       0, 2.0f, AGC_GAIN_MODE_SETTLED, 4},
      {"level 0 once the movement is over",
       state_with(3.0f, AGC_GAIN_MODE_BELOW_TARGET, 4), 0,
       AGC_GAIN_MODE_BELOW_TARGET, 4, 1.0f, AGC_GAIN_MODE_SETTLED, 4},
      {"level 0 while the movement runs",
       state_with(3.0f, AGC_GAIN_MODE_BELOW_TARGET, 1), 0,
       AGC_GAIN_MODE_BELOW_TARGET, 4, 3.0f, AGC_GAIN_MODE_BELOW_TARGET, 2},
  };
  for (const Case &c : cases) {
    // Works on a copy, as the update writes to the state it is given and the table is const.
    agc_state state = c.before;
    agc_update_gain(8230, &state, nullptr, c.level, c.gain_mode, c.windows);
    EXPECT_EQ(state.gain, c.gain) << c.what;
    EXPECT_EQ(state.gain_mode, c.gain_mode_after) << c.what;
    EXPECT_EQ(state.gain_mode_steps, c.steps_after) << c.what;
  }
}

TEST(AgcUpdateGain, DynamicRangeSetsTheDesiredLevel) {
  const dynamic_range line{0.5f, 100.0f};  // level 1000 -> 600
  // With a range given, the desired level comes from the line, 0.5 * 1000 + 100 = 600, and not
  // from the target of 8230, which would ask for a gain of 8.23.
  agc_state state = state_with(1.0f, AGC_GAIN_MODE_SETTLED, 0);
  agc_update_gain(8230, &state, &line, 1000, AGC_GAIN_MODE_SETTLED, 0);
  EXPECT_EQ(state.gain, 0.6f);

  state = state_with(1.0f, AGC_GAIN_MODE_ABOVE_TARGET, 0);
  agc_update_gain(8230, &state, &line, 1000, AGC_GAIN_MODE_ABOVE_TARGET, 4);
  // One of four steps from 1 towards 0.6 gives about 0.9. It is spelled out in single precision so
  // that it rounds as the update does, since the comparison is exact.
  EXPECT_EQ(state.gain, 1.0f - (1.0f - 0.6f) / 4.0f);
}

}  // namespace
