// SPDX-License-Identifier: BSD-3-Clause
// Helpers of the plugin tests: PCMs opened through the built plugin from
// configuration text, test audio, and the signal core run the way the
// plugin runs it, as the reference its output must equal.
#ifndef AGC_TESTS_SUPPORT_PLUGIN_TEST_SUPPORT_H
#define AGC_TESTS_SUPPORT_PLUGIN_TEST_SUPPORT_H

#include <alsa/asoundlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "agc/agc_parameters.h"

namespace plugin_test {

// `text` with the plugin type pointed at the built shared object.
std::string with_plugin_type(const std::string &text);

// Opens PCM `name` defined in `text` (the plugin type is added).
int open_pcm(snd_pcm_t **pcm, const std::string &text,
             snd_pcm_stream_t stream, const char *name = "agc");

struct stream_format {
  snd_pcm_format_t format = SND_PCM_FORMAT_S16_LE;
  unsigned int channels = 2;
  unsigned int rate = 48000;
  snd_pcm_access_t access = SND_PCM_ACCESS_RW_INTERLEAVED;
  snd_pcm_uframes_t period = 960;
  snd_pcm_uframes_t buffer = 3840;
};

// Sets exactly these hardware parameters (which prepares the PCM and so
// runs the plugin's init); returns the result of snd_pcm_hw_params.
int set_hw_params(snd_pcm_t *pcm, const stream_format &format);

// The error-priority lines of the system log that did not also reach
// alsa-lib's error handler with the same text.
std::vector<std::string> errors_missing_from_the_handler();

// A folder of its own under the temporary folder, removed with its files.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir &) = delete;
  scratch_dir &operator=(const scratch_dir &) = delete;
  std::string path(const std::string &file) const { return dir_ + "/" + file; }

 private:
  std::string dir_;
};

// Descriptors this process has open: a PCM or control handle left open
// keeps its own.
int open_descriptors();

std::vector<char> read_file(const std::string &path);
void write_file(const std::string &path, const void *data, size_t bytes);

// Writes to `path` alsa-lib's own top-level configuration without the
// hooks by which it loads what the machine adds (conf.d folders,
// /etc/asound.conf, the user's .asoundrc), for a client to read in place
// of alsa.conf: whatever the machine's configuration holds, the test sees
// the same definitions.  The shell tests do the same
// (own_alsa_configuration.sh).
void write_own_alsa_configuration(const std::string &path);

// Samples as the stream carries them: S16_LE or S32_LE bytes, little-endian
// on every host (`bits` 16 or 32), and back to native integers.
std::vector<char> stream_bytes(const std::vector<int32_t> &samples,
                               unsigned int bits);
std::vector<int32_t> native_samples(const std::vector<char> &bytes,
                                    unsigned int bits);

// Interleaved test audio of `bits` (16 or 32) bit samples: a tone whose level
// steps from loud to quiet to silence and back, with a DC offset, so that
// the filter and every gain movement have work to do.  Samples are
// returned as bytes of the stream format.
std::vector<char> test_audio(unsigned int bits, unsigned int channels,
                             unsigned int rate, size_t frames);

// What the plugin makes of `input` when the transfer is handed blocks of
// (`bits` 16, 32, or 24 for S24_3LE, processed as 32-bit samples)
// `block_frames` frames (the last one shorter), the switch on: the filter,
// then the gain control, from fresh records of `parameters` (by default the
// plugin's, those of a PCM block that sets none), given the native samples;
// the result in the stream's bytes again.
std::vector<char> processed(const std::vector<char> &input, unsigned int bits,
                            unsigned int channels, unsigned int rate,
                            size_t block_frames,
                            const agc::parameters &parameters = {});

// The same with the blocks of `blocks` frames, in turn, which together
// cover `input`.
std::vector<char> processed_in_blocks(const std::vector<char> &input,
                                      unsigned int bits, unsigned int channels,
                                      unsigned int rate,
                                      const std::vector<size_t> &blocks,
                                      const agc::parameters &parameters = {});

}  // namespace plugin_test

#endif
