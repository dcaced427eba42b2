// SPDX-License-Identifier: BSD-3-Clause
#include "plugin_pcm.h"

namespace reliability {

plugin_pcm::plugin_pcm(const std::string &body, snd_pcm_stream_t stream) {
  open_result_ = plugin_test::open_pcm(
      &pcm_, "pcm.agc { type agc_alsa_plugin\n" + body + "\n}\n", stream);
  // After a failed open the handle is set to null, whatever the helper left in it, so the
  // destructor does not close a PCM that was not opened.
  if (open_result_ < 0) pcm_ = nullptr;
}

plugin_pcm::~plugin_pcm() {
  if (pcm_ != nullptr) snd_pcm_close(pcm_);
}

std::string file_slave(int fd) {
  return "slave.pcm { type file file " + std::to_string(fd) +
         " format raw slave.pcm { type null } }";
}

}  // namespace reliability
