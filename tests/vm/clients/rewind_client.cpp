// SPDX-License-Identifier: BSD-3-Clause
// A client that moves its PCM's application position back and forth while
// the stream runs, as sound servers do: snd_pcm_rewind by a few periods, a
// tenth of a second and odd frame counts, then writes (or reads) again from
// there, and snd_pcm_forward now and then.  S16_LE stereo 48 kHz, 960-frame
// periods in a 0.4 s buffer, read/write access.
//
//   rewind_client PCM playback|capture
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plugin_test_support.h"

namespace {

constexpr unsigned int kRate = 48000;
constexpr unsigned int kChannels = 2;
constexpr snd_pcm_uframes_t kPeriod = 960;
constexpr snd_pcm_uframes_t kBuffer = 20 * kPeriod;
// The moves made, one every few periods, in turn: rewinds by positive frame
// counts, forwards by negative ones.
constexpr long kMoves[] = {1024, 4656, -480, 333, 4800, 2 * kPeriod, -97, 7};
constexpr int kPeriodsBetweenMoves = 6;
constexpr int kPeriods = 150;

bool check(int err, const char *what) {
  if (err >= 0) return true;
  std::fprintf(stderr, "rewind_client: %s: %s\n", what, snd_strerror(err));
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PCM playback|capture\n", argv[0]);
    return 2;
  }
  const bool playback = std::strcmp(argv[2], "playback") == 0;
  snd_pcm_t *pcm = nullptr;
  if (!check(snd_pcm_open(&pcm, argv[1],
                          playback ? SND_PCM_STREAM_PLAYBACK
                                   : SND_PCM_STREAM_CAPTURE,
                          0),
             "open")) {
    return 1;
  }
  plugin_test::stream_format format;
  format.channels = kChannels;
  format.rate = kRate;
  format.period = kPeriod;
  format.buffer = kBuffer;
  if (!check(plugin_test::set_hw_params(pcm, format), "hardware parameters")) {
    return 1;
  }
  const std::vector<char> audio = plugin_test::test_audio(
      16, kChannels, kRate, (kPeriods + 1) * kPeriod);
  std::vector<char> read_back(kPeriod * kChannels * 2);
  const size_t frame_bytes = kChannels * 2;

  // The position in the test audio that the application is at.
  size_t at = 0;
  size_t moves = 0;
  if (!playback && !check(snd_pcm_start(pcm), "start")) return 1;
  for (int period = 0; period < kPeriods; ++period) {
    if (period >= 20 && period % kPeriodsBetweenMoves == 0) {
      const long move = kMoves[moves++ % std::size(kMoves)];
      snd_pcm_sframes_t moved = 0;
      if (move > 0) {
        const snd_pcm_sframes_t can = snd_pcm_rewindable(pcm);
        moved = snd_pcm_rewind(
            pcm, static_cast<snd_pcm_uframes_t>(std::min<long>(move, can)));
        if (!check(static_cast<int>(moved), "rewind")) return 1;
        at -= std::min<size_t>(at, static_cast<size_t>(moved));
      } else {
        const snd_pcm_sframes_t can = snd_pcm_forwardable(pcm);
        moved = snd_pcm_forward(
            pcm, static_cast<snd_pcm_uframes_t>(std::min<long>(-move, can)));
        if (!check(static_cast<int>(moved), "forward")) return 1;
        at += static_cast<size_t>(moved);
      }
      std::printf("%s %ld frames\n", move > 0 ? "rewound" : "forwarded",
                  static_cast<long>(moved));
    }
    const snd_pcm_sframes_t done =
        playback ? snd_pcm_writei(pcm, audio.data() + at * frame_bytes, kPeriod)
                 : snd_pcm_readi(pcm, read_back.data(), kPeriod);
    if (!check(static_cast<int>(done), playback ? "write" : "read")) return 1;
    at += static_cast<size_t>(done);
  }
  if (playback) snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
  return 0;
}
