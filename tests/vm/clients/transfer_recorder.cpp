// SPDX-License-Identifier: BSD-3-Clause
// Preloaded into an ALSA client (LD_PRELOAD), records what every instance of
// the plugin is handed and gives back, without changing the plugin: it
// interposes snd_pcm_extplug_create, which the plugin calls at open, and
// puts its own init and transfer in front of the plugin's in the callback
// table.  It also notes the client's own rewinds and forwards (the
// plugin sees only where each block lies in the ring buffer).  Records (transfer_log.h) go to one file per process in the folder
// named by AGC_TRANSFER_LOG_DIR.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "transfer_log.h"

namespace {

using create_function = int (*)(snd_pcm_extplug_t *, const char *,
                                snd_config_t *, snd_config_t *,
                                snd_pcm_stream_t, int);
using move_function = snd_pcm_sframes_t (*)(snd_pcm_t *, snd_pcm_uframes_t);

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
// Every instance in the process is the same plugin, so one table serves all.
snd_pcm_extplug_callback_t recorded_callbacks;
const snd_pcm_extplug_callback_t *plugin_callbacks = nullptr;
int log_fd = -1;

void write_all(const void *data, size_t bytes) {
  const char *at = static_cast<const char *>(data);
  while (bytes > 0) {
    const ssize_t done = write(log_fd, at, bytes);
    if (done <= 0) abort();  // a lost record would pass for a wrong one
    at += done;
    bytes -= static_cast<size_t>(done);
  }
}

void open_log() {
  if (log_fd >= 0) return;
  const char *dir = getenv("AGC_TRANSFER_LOG_DIR");
  if (dir == nullptr) abort();
  char path[4096];
  snprintf(path, sizeof path, "%s/transfers.%d", dir, static_cast<int>(getpid()));
  log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log_fd < 0) abort();
}

transfer_log::record record_of(snd_pcm_extplug_t *ext, uint32_t kind) {
  transfer_log::record r{};
  r.kind = kind;
  r.pid = static_cast<uint32_t>(getpid());
  r.instance = reinterpret_cast<uintptr_t>(ext);
  r.stream = ext->stream;
  r.format = ext->format;
  r.channels = ext->channels;
  r.rate = ext->rate;
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (snd_pcm_get_params(ext->pcm, &buffer, &period) == 0) {
    r.buffer_frames = buffer;
  }
  return r;
}

// The frames of a block as interleaved samples, whatever the areas' layout.
void gather(std::vector<char> &out, const snd_pcm_channel_area_t *areas,
            snd_pcm_uframes_t offset, snd_pcm_uframes_t size,
            unsigned int channels, unsigned int sample_bytes) {
  out.resize(static_cast<size_t>(size) * channels * sample_bytes);
  char *to = out.data();
  for (snd_pcm_uframes_t frame = 0; frame < size; ++frame) {
    for (unsigned int channel = 0; channel < channels; ++channel) {
      const snd_pcm_channel_area_t &area = areas[channel];
      const size_t bit = area.first + (offset + frame) * area.step;
      memcpy(to, static_cast<const char *>(area.addr) + bit / 8, sample_bytes);
      to += sample_bytes;
    }
  }
}

int recorded_init(snd_pcm_extplug_t *ext) {
  const int err = plugin_callbacks->init(ext);
  if (err == 0) {
    const transfer_log::record r = record_of(ext, transfer_log::kInit);
    pthread_mutex_lock(&lock);
    open_log();
    write_all(&r, sizeof r);
    pthread_mutex_unlock(&lock);
  }
  return err;
}

snd_pcm_sframes_t recorded_transfer(snd_pcm_extplug_t *ext,
                                    const snd_pcm_channel_area_t *dst_areas,
                                    snd_pcm_uframes_t dst_offset,
                                    const snd_pcm_channel_area_t *src_areas,
                                    snd_pcm_uframes_t src_offset,
                                    snd_pcm_uframes_t size) {
  const unsigned int sample_bytes = snd_pcm_format_physical_width(ext->format) / 8;
  std::vector<char> source, destination;
  gather(source, src_areas, src_offset, size, ext->channels, sample_bytes);
  const snd_pcm_sframes_t result = plugin_callbacks->transfer(
      ext, dst_areas, dst_offset, src_areas, src_offset, size);
  if (result != static_cast<snd_pcm_sframes_t>(size)) return result;
  gather(destination, dst_areas, dst_offset, size, ext->channels, sample_bytes);
  transfer_log::record r = record_of(ext, transfer_log::kTransfer);
  r.src_offset = src_offset;
  r.dst_offset = dst_offset;
  r.size = size;
  pthread_mutex_lock(&lock);
  open_log();
  write_all(&r, sizeof r);
  write_all(source.data(), source.size());
  write_all(destination.data(), destination.size());
  pthread_mutex_unlock(&lock);
  return result;
}

snd_pcm_sframes_t moved(const char *name, bool back, snd_pcm_t *pcm,
                        snd_pcm_uframes_t frames) {
  const auto real = reinterpret_cast<move_function>(dlsym(RTLD_NEXT, name));
  if (real == nullptr) abort();
  const snd_pcm_sframes_t result = real(pcm, frames);
  if (result > 0) {
    transfer_log::record r{};
    r.kind = transfer_log::kMove;
    r.pid = static_cast<uint32_t>(getpid());
    r.stream = snd_pcm_stream(pcm);
    r.src_offset = back ? 1 : 0;
    r.size = static_cast<uint64_t>(result);
    pthread_mutex_lock(&lock);
    open_log();
    write_all(&r, sizeof r);
    pthread_mutex_unlock(&lock);
  }
  return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) snd_pcm_sframes_t
snd_pcm_rewind(snd_pcm_t *pcm, snd_pcm_uframes_t frames) {
  return moved("snd_pcm_rewind", true, pcm, frames);
}

extern "C" __attribute__((visibility("default"))) snd_pcm_sframes_t
snd_pcm_forward(snd_pcm_t *pcm, snd_pcm_uframes_t frames) {
  return moved("snd_pcm_forward", false, pcm, frames);
}

extern "C" __attribute__((visibility("default"))) int snd_pcm_extplug_create(
    snd_pcm_extplug_t *ext, const char *name, snd_config_t *root,
    snd_config_t *slave_conf, snd_pcm_stream_t stream, int mode) {
  static const auto real_create =
      reinterpret_cast<create_function>(dlsym(RTLD_NEXT, "snd_pcm_extplug_create"));
  if (real_create == nullptr) abort();
  pthread_mutex_lock(&lock);
  if (plugin_callbacks == nullptr) {
    plugin_callbacks = ext->callback;
    recorded_callbacks = *ext->callback;
    recorded_callbacks.transfer = recorded_transfer;
    if (recorded_callbacks.init != nullptr) recorded_callbacks.init = recorded_init;
  }
  pthread_mutex_unlock(&lock);
  if (ext->callback == plugin_callbacks) ext->callback = &recorded_callbacks;
  return real_create(ext, name, root, slave_conf, stream, mode);
}
