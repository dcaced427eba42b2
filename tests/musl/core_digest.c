// SPDX-License-Identifier: BSD-3-Clause
/* The high-pass filter and the gain control, through their exported C
 * functions, over generated streams of every rate and both sample sizes,
 * in periods of changing sizes: prints one FNV-1a digest of the output per
 * stream.  Built once against glibc and once against musl, the two must
 * print the same lines (scripts/stages/38-musl.sh).  The input is made with
 * integer arithmetic only, so that it is the same whatever the C library's
 * mathematics.  "assert" as the argument trips the gain control's fatal
 * assertion instead (a negative dynamic range needs a threshold). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agc/agc.h"
#include "filter/filter.h"

enum { kLongestPeriod = 4096, kMostChannels = 2 };

#include "noise_passages.h"

static uint64_t fnv1a(uint64_t hash, const void *bytes, size_t size) {
  const unsigned char *b = bytes;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ b[i]) * 1099511628211u;
  return hash;
}

static void digest_stream(uint32_t rate, uint16_t bits, uint16_t channels,
                          uint32_t seconds, int32_t dynamic_range_db) {
  const int32_t full_scale = bits == 16 ? 32767 : 2147483647;
  pcm_settings *settings = agc_new_pcm_settings(rate, bits, channels);
  agc_user_input *input = agc_new_agc_user_input(
      -12, -50, dynamic_range_db, 0.4f, 0.04f, 3.0f,
      settings->max_amplitude, rate, 60, -1);
  agc_state *state = agc_new_agc_state(rate);
  filter_state *filter = filter_new_filter_state(channels, rate);
  static int32_t in32[kLongestPeriod * kMostChannels], out32[kLongestPeriod * kMostChannels];
  static int16_t in16[kLongestPeriod * kMostChannels], out16[kLongestPeriod * kMostChannels];
  random_state = rate * 31u + bits * 7u + channels;
  uint64_t hash = 14695981039346656037u, frame = 0;
  const uint64_t frames = (uint64_t)rate * seconds;
  while (frame < frames) {
    uint32_t period = 1 + next_random() % kLongestPeriod;
    if (period > frames - frame) period = (uint32_t)(frames - frame);
    for (uint32_t i = 0; i < period * channels; ++i) {
      const int32_t value = sample_at(frame + i / channels, rate, full_scale);
      if (bits == 16) in16[i] = (int16_t)value; else in32[i] = value;
    }
    void *in = bits == 16 ? (void *)in16 : (void *)in32;
    void *out = bits == 16 ? (void *)out16 : (void *)out32;
    filter_add_IIR_filter(in, filter, period, channels, bits);
    set_automatic_gain(in, out, period, input, state, settings);
    hash = fnv1a(hash, out, (size_t)period * channels * (bits / 8));
    frame += period;
  }
  printf("s%u %u Hz %u ch %u s, dynamic range %d dB: %016llx, gain %a\n",
         bits, rate, channels, seconds, dynamic_range_db,
         (unsigned long long)hash, state->gain);
  filter_free_filter_state(filter);
  agc_free_agc_state(state);
  agc_free_agc_user_input(input);
  agc_free_pcm_settings(settings);
}

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "assert") == 0) {
    agc_new_agc_user_input(-12, 0, 6, 0.4f, 0.04f, 3.0f, 32767, 48000, 60, -1);
    return 0;
  }
  static const uint32_t rates[] = {48000, 44100, 32000, 16000, 8000};
  for (size_t r = 0; r < sizeof rates / sizeof rates[0]; ++r) {
    digest_stream(rates[r], 16, 1 + r % 2, 6, 0);
    digest_stream(rates[r], 32, 2 - r % 2, 6, r % 2 ? 10 : 0);
  }
  return 0;
}
