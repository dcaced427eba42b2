// SPDX-License-Identifier: BSD-3-Clause
// The records the transfer recorder (transfer_recorder.cpp) writes for every
// plugin instance in a client process, and the checker reads back: one per
// successful init, one per transfer with the block's source and
// destination samples as interleaved frames, and one per rewind or forward
// the client made.
#ifndef AGC_TESTS_VM_CLIENTS_TRANSFER_LOG_H
#define AGC_TESTS_VM_CLIENTS_TRANSFER_LOG_H

#include <stdint.h>

namespace transfer_log {

// kMove: the client moved a PCM of direction `stream` by `size` frames
// with snd_pcm_rewind (`src_offset` 1) or snd_pcm_forward (0).
enum record_kind : uint32_t { kInit = 1, kTransfer = 2, kMove = 3 };

struct record {
  uint32_t kind;
  uint32_t pid;
  uint64_t instance;  // the extplug record's address in that process
  int32_t stream;     // snd_pcm_stream_t
  int32_t format;     // snd_pcm_format_t
  uint32_t channels;
  uint32_t rate;
  uint64_t buffer_frames;
  uint64_t src_offset;
  uint64_t dst_offset;
  uint64_t size;
  // A transfer record is followed by `size` frames of source and then
  // `size` frames of destination samples.
};

}  // namespace transfer_log

#endif
