// SPDX-License-Identifier: BSD-3-Clause
// The plugin as applications meet it: a PCM of type agc_alsa_plugin opened
// by alsa-lib from the inside of its configuration block, with the type's
// library pointed at the shared object just built (the plugin tests'
// helpers), and closed with this object.
#ifndef AGC_TESTS_RELIABILITY_PLUGIN_PCM_H
#define AGC_TESTS_RELIABILITY_PLUGIN_PCM_H

#include <alsa/asoundlib.h>

#include <string>

#include "plugin_test_support.h"

namespace reliability {

using plugin_test::stream_format;

class plugin_pcm {
 public:
  // `body` is the inside of the block of the PCM "agc".
  explicit plugin_pcm(const std::string &body,
                      snd_pcm_stream_t stream = SND_PCM_STREAM_PLAYBACK);
  ~plugin_pcm();
  plugin_pcm(const plugin_pcm &) = delete;
  plugin_pcm &operator=(const plugin_pcm &) = delete;

  // The result of the open; the PCM is there only when it is 0.
  int open_result() const { return open_result_; }
  snd_pcm_t *pcm() const { return pcm_; }

  // Sets exactly these hardware parameters, which prepares the stream.
  int configure(const stream_format &format) {
    return plugin_test::set_hw_params(pcm_, format);
  }

 private:
  snd_pcm_t *pcm_ = nullptr;
  int open_result_;
};

// Slaves: one that discards everything; one that writes the raw frames to a
// file descriptor and then discards them.
inline const char *null_slave() { return "slave.pcm { type null }"; }
std::string file_slave(int fd);

}  // namespace reliability

#endif
