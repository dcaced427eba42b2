// SPDX-License-Identifier: BSD-3-Clause
/* Plays generated audio through an ALSA PCM, in periods of changing sizes,
 * as an application would: the plugin's whole path through alsa-lib (open,
 * hardware parameters, transfers, drain, close).  Built once against glibc
 * and once against musl, each with its own alsa-lib and its own build of the
 * plugin, the PCM's file slave must receive the same bytes
 * (scripts/stages/38-musl.sh).  The input is made with integer arithmetic
 * only.
 * Usage: play_through_plugin PCM BITS RATE CHANNELS SECONDS */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <alsa/asoundlib.h>

enum { kLongestPeriod = 2048, kMostChannels = 8 };

#include "noise_passages.h"

static int fail(const char *what, int err) {
  fprintf(stderr, "%s: %s\n", what, snd_strerror(err));
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s PCM BITS RATE CHANNELS SECONDS\n", argv[0]);
    return 2;
  }
  const unsigned bits = (unsigned)atoi(argv[2]);
  const unsigned rate = (unsigned)atoi(argv[3]);
  const unsigned channels = (unsigned)atoi(argv[4]);
  const uint64_t frames = (uint64_t)rate * (unsigned)atoi(argv[5]);
  if ((bits != 16 && bits != 32) || channels < 1 || channels > kMostChannels ||
      rate < 8000) {
    fprintf(stderr, "BITS is 16 or 32, CHANNELS 1 to %d, RATE from 8000\n",
            kMostChannels);
    return 2;
  }
  snd_pcm_t *pcm = NULL;
  int err = snd_pcm_open(&pcm, argv[1], SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0) return fail("open", err);
  err = snd_pcm_set_params(pcm,
                           bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_S32_LE,
                           SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 0,
                           100000);
  if (err < 0) return fail("hardware parameters", err);
  const int32_t full_scale = bits == 16 ? 32767 : 2147483647;
  static int16_t samples16[kLongestPeriod * kMostChannels];
  static int32_t samples32[kLongestPeriod * kMostChannels];
  for (uint64_t frame = 0; frame < frames;) {
    uint32_t period = 1 + next_random() % kLongestPeriod;
    if (period > frames - frame) period = (uint32_t)(frames - frame);
    for (uint32_t i = 0; i < period * channels; ++i) {
      const int32_t value = sample_at(frame + i / channels, rate, full_scale);
      if (bits == 16) samples16[i] = (int16_t)value; else samples32[i] = value;
    }
    const snd_pcm_sframes_t written = snd_pcm_writei(
        pcm, bits == 16 ? (void *)samples16 : (void *)samples32, period);
    if (written < 0) return fail("write", (int)written);
    frame += (uint64_t)written;
  }
  err = snd_pcm_drain(pcm);
  if (err < 0) return fail("drain", err);
  snd_pcm_close(pcm);
  return 0;
}
