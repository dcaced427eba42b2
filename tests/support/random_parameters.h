// SPDX-License-Identifier: BSD-3-Clause
// Random gain-control parameters, every key in its range, for the tests
// that print them as PCM-block lines and read them back.
#ifndef AGC_TESTS_SUPPORT_RANDOM_PARAMETERS_H
#define AGC_TESTS_SUPPORT_RANDOM_PARAMETERS_H

#include <algorithm>
#include <cstdint>
#include <random>

#include "agc/agc_parameters.h"

namespace agc::test {

// Round 0 holds the times' ends of range; odd rounds have the levelling on,
// with its keys drawn too.
inline parameters random_parameters(std::mt19937_64 &random, int round) {
  std::uniform_real_distribution<float> seconds(0.01f, 3600.0f);
  std::uniform_int_distribution<int> level(-120, 0);
  std::uniform_int_distribution<int> loudness(-60, -3), margin(1, 40),
      rest(-40, 60);
  parameters drawn;
  drawn.target_level_db = level(random);
  drawn.threshold_db = std::min(level(random), -1);
  drawn.clip_level_db = level(random);
  drawn.max_gain_db = static_cast<uint32_t>(-level(random));
  drawn.dynamic_range_db = level(random) / 2;
  drawn.above_target_seconds = seconds(random);
  drawn.below_target_seconds =
      round == 0 ? 0.01f : seconds(random) / 1000.0f + 0.01f;
  drawn.below_threshold_seconds = round == 0 ? 3600.0f : seconds(random);
  if (round % 2 == 1) {
    drawn.levelling = true;
    drawn.loudness_target_db = loudness(random);
    drawn.speech_margin_db = margin(random);
    drawn.rest_gain_db = rest(random);
    drawn.rest_seconds = seconds(random);
    drawn.loudness_seconds =
        std::min(60.0f, seconds(random) / 61.0f + 0.01f);
  }
  return drawn;
}

}  // namespace agc::test

#endif
