// SPDX-License-Identifier: BSD-3-Clause
// Helpers of the tests that run audio through the built plugin on the test
// machine's cards, over those of the plugin tests (plugin_test_support.h):
// one stream format with a fixed period, the audio as 16-bit samples, the
// captured stream located against a reference, and ALSA clients run as
// other processes.
#ifndef AGC_TESTS_VM_LIVE_STREAM_H
#define AGC_TESTS_VM_LIVE_STREAM_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace live {

constexpr unsigned int kRate = 48000;
constexpr unsigned int kChannels = 2;
// Fixed on both ends, so that the transfer is handed whole periods and the
// split of the stream is known.
constexpr size_t kPeriodFrames = 960;
constexpr size_t kBufferFrames = 8 * kPeriodFrames;

using samples = std::vector<int16_t>;  // interleaved S16_LE frames

// The plugin tests' test audio, `periods` whole periods of it; its first
// frame is not silent, so that the start of the played data is found in a
// capture.
samples test_audio(size_t periods);
// `audio` followed by `periods` periods of silence.
samples with_silence(const samples &audio, size_t periods);

// What the transfer makes of `input` with the switch on, handed
// `block_frames` at a time from fresh records.
samples processed(const samples &input, size_t block_frames = kPeriodFrames);
// The largest output magnitude the gain control allows: -1 dBFS.
uint32_t clip_level();

size_t frames(const samples &audio);
// First frame with a non-zero sample, or frames(audio).
size_t first_sounding_frame(const samples &audio);
// First frame at which `actual` from frame `from` differs from `expected`
// over expected's frames; frames(expected) when they agree (a short
// `actual` differs where it ends).
size_t first_difference(const samples &actual, size_t from,
                        const samples &expected);
// `count` frames of `audio` from frame `from` (fewer at its end).
samples slice(const samples &audio, size_t from, size_t count);

samples read_raw(const std::string &path);
void write_raw(const std::string &path, const samples &audio);

// A shell command line started as another process.
pid_t start(const std::string &command_line);
// Its exit status (-1 when a signal ended it).
int finish(pid_t pid);
// Waits until the PCM substream with the given /proc/asound path
// ("Loopback/pcm1c/sub0") runs; false after five seconds.
bool wait_until_running(const std::string &substream);

}  // namespace live

#endif
