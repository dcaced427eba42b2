/* SPDX-License-Identifier: BSD-3-Clause */
/* The signal both musl test programs feed the plugin: noise in loud and
 * quiet passages with silent gaps, so that the gain control raises, lowers
 * and rests.  A program sets random_state to choose its noise. */
#ifndef AGC_TESTS_MUSL_NOISE_PASSAGES_H
#define AGC_TESTS_MUSL_NOISE_PASSAGES_H

#include <stdint.h>

static uint64_t random_state = 1;

static uint32_t next_random(void) {
  random_state = random_state * 6364136223846793005u + 1442695040888963407u;
  return (uint32_t)(random_state >> 33);
}

static int32_t sample_at(uint64_t frame, uint32_t rate, int32_t full_scale) {
  const uint64_t passage = frame / (rate / 4);
  const uint32_t level = (uint32_t)((passage * 2654435761u) >> 7) % 5;
  if (level == 0) return 0;
  const int32_t amplitude = full_scale >> (level * 3);
  const int32_t noise = (int32_t)(next_random() % 2001) - 1000;
  return (int32_t)((int64_t)amplitude * noise / 1000);
}

#endif
