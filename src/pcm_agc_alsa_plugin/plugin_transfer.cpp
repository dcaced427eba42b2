// SPDX-License-Identifier: BSD-3-Clause
// The transfer callback: one block of frames from the source areas to the
// destination areas, gain-controlled while the switch is on, copied
// unchanged while it is off.  On the audio path: nothing here allocates or
// blocks; the only system calls are the switch read and, with show_gain,
// the gain element's write at most every 100 ms of the stream.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "chain/processing_chain.h"
#include "plugin_control/plugin_control_unexported.h"
#include "private_data_storage.h"
#include "stream_samples.h"

namespace {

// Byte address of `frame` in a channel area.  The bit position is computed
// in size_t so that a large buffer cannot wrap it.
char *sample_address(const snd_pcm_channel_area_t &area,
                     snd_pcm_uframes_t frame) {
  const size_t bit = static_cast<size_t>(area.first) +
                     static_cast<size_t>(frame) * area.step;
  return static_cast<char *>(area.addr) + bit / 8;
}

// Whether the areas of all channels are one buffer of interleaved frames,
// the layout the filter and the gain control work on directly.
bool is_one_interleaved_buffer(const snd_pcm_channel_area_t *areas,
                               unsigned int channels,
                               unsigned int sample_bits) {
  if (areas[0].first % 8 != 0) return false;
  for (unsigned int channel = 0; channel < channels; ++channel) {
    const snd_pcm_channel_area_t &area = areas[channel];
    if (area.addr != areas[0].addr ||
        area.first != areas[0].first + channel * sample_bits ||
        area.step != channels * sample_bits) {
      return false;
    }
  }
  return true;
}

// Samples are moved by their bytes in the areas (2, 3 or 4).
template <size_t SampleBytes>
void copy_between_areas(const snd_pcm_channel_area_t *dst,
                        snd_pcm_uframes_t dst_frame,
                        const snd_pcm_channel_area_t *src,
                        snd_pcm_uframes_t src_frame, snd_pcm_uframes_t frames,
                        unsigned int channels) {
  for (unsigned int channel = 0; channel < channels; ++channel) {
    for (snd_pcm_uframes_t frame = 0; frame < frames; ++frame) {
      memcpy(sample_address(dst[channel], dst_frame + frame),
             sample_address(src[channel], src_frame + frame), SampleBytes);
    }
  }
}

template <size_t SampleBytes>
void gather(char *interleaved, const snd_pcm_channel_area_t *areas,
            snd_pcm_uframes_t first_frame, uint32_t frames,
            unsigned int channels) {
  for (uint32_t frame = 0; frame < frames; ++frame) {
    for (unsigned int channel = 0; channel < channels; ++channel) {
      memcpy(interleaved +
                 (static_cast<size_t>(frame) * channels + channel) *
                     SampleBytes,
             sample_address(areas[channel], first_frame + frame),
             SampleBytes);
    }
  }
}

template <size_t SampleBytes>
void scatter(const snd_pcm_channel_area_t *areas,
             snd_pcm_uframes_t first_frame, const char *interleaved,
             uint32_t frames, unsigned int channels) {
  for (uint32_t frame = 0; frame < frames; ++frame) {
    for (unsigned int channel = 0; channel < channels; ++channel) {
      memcpy(sample_address(areas[channel], first_frame + frame),
             interleaved +
                 (static_cast<size_t>(frame) * channels + channel) *
                     SampleBytes,
             SampleBytes);
    }
  }
}

// One window of native source samples, at `source` (staging.input when
// they were staged), through the processing chain into dst, at the rewind
// history's position.
void process_window(private_data *data, const agc::chain::staging_area &staging,
                    const char *source, char *dst, uint32_t frames) {
  agc::chain::process_window(records_of(data), staging,
                             storage_of(data)->rewinds, source, dst, frames);
}

// What alsa-lib knows of the stream's positions as it hands a block over:
// the avail it computed from the positions it keeps, as of the last time
// it looked at the slave (no call here reaches the slave or the kernel,
// and the lock they take is the one alsa-lib holds around the transfer).
// A block cannot be larger than the avail; one that is was handed over
// where alsa-lib's positions are not the block's (a capture mapped into
// memory moves the plugin's hardware position block by block).
agc::chain::stream_positions positions_of(const snd_pcm_extplug_t *ext,
                                      const private_data_storage *storage,
                                      snd_pcm_uframes_t size) {
  const bool mapped_capture =
      ext->stream == SND_PCM_STREAM_CAPTURE &&
      storage->access != SND_PCM_ACCESS_RW_INTERLEAVED &&
      storage->access != SND_PCM_ACCESS_RW_NONINTERLEAVED;
  const snd_pcm_sframes_t avail =
      mapped_capture ? -1 : snd_pcm_forwardable(ext->pcm);
  if (avail < 0 || static_cast<snd_pcm_uframes_t>(avail) < size) {
    return {false, false, 0};
  }
  const snd_pcm_state_t state = snd_pcm_state(ext->pcm);
  return {true,
          state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_DRAINING,
          static_cast<uint64_t>(avail)};
}

// The chain learns where the block lies in the slave's ring, and puts the
// state back to what it was there when the stream was rewound.
void start_block(private_data *data, const snd_pcm_extplug_t *ext,
                 snd_pcm_uframes_t ring_offset, snd_pcm_uframes_t size) {
  private_data_storage *storage = storage_of(data);
  if (storage->rewinds == NULL) return;
  agc::chain::start_block(records_of(data), storage->staging,
                          storage->rewinds, ring_offset, size,
                          positions_of(ext, storage, size));
}

// The source must keep its samples: on playback it is the application's
// buffer (which may be read-only memory), on capture a slave's buffer that
// other readers may still take.  So the chain filters each analysis window
// of the source into its staging area, and the gain control writes the
// destination from there.  Cutting the block at window ends moves no
// window boundary.  The chain takes native samples: where the stream's are
// not (24-bit ones, or any on a big-endian host) they are first put in
// native order in the staging area, which the filter then works on in
// place, and the gain control's are written back in the stream's order in
// the destination (through the staging area's output where the chain's
// samples are wider than the stream's).
void transfer_interleaved(private_data *data, char *dst, const char *src,
                          snd_pcm_uframes_t size, unsigned int channels,
                          const stream_samples &format, bool enabled) {
  const size_t frame_bytes =
      static_cast<size_t>(channels) * format.stream_bytes;
  if (!enabled) {
    memcpy(dst, src, static_cast<size_t>(size) * frame_bytes);
    agc::chain::pass_frames(storage_of(data)->rewinds, size);
    return;
  }
  const agc::chain::staging_area &staging = storage_of(data)->staging;
  char *staged_input = static_cast<char *>(staging.input);
  const bool native = chain_takes_stream_samples(format);
  snd_pcm_uframes_t done = 0;
  do {
    const uint32_t frames = static_cast<uint32_t>(
        std::min<snd_pcm_uframes_t>(size - done, staging.window_frames));
    const size_t offset = static_cast<size_t>(done) * frame_bytes;
    if (native) {
      process_window(data, staging, src + offset, dst + offset, frames);
    } else {
      const size_t samples = static_cast<size_t>(frames) * channels;
      to_chain(staged_input, src + offset, samples, format);
      char *output = format.chain_bytes == format.stream_bytes
                         ? dst + offset
                         : static_cast<char *>(staging.output);
      process_window(data, staging, staged_input, output, frames);
      to_stream(dst + offset, output, samples, format);
    }
    done += frames;
  } while (done < size);
}

// Channel areas that are not one interleaved buffer are gathered into the
// staging area one analysis window at a time, and scattered back from its
// output half, or written straight into a destination that is one
// interleaved buffer (through the output half where the chain's samples
// are wider than the stream's).
template <size_t SampleBytes>
void transfer_through_staging(private_data *data, unsigned int channels,
                              const stream_samples &format,
                              const snd_pcm_channel_area_t *dst_areas,
                              snd_pcm_uframes_t dst_offset,
                              bool dst_interleaved,
                              const snd_pcm_channel_area_t *src_areas,
                              snd_pcm_uframes_t src_offset,
                              snd_pcm_uframes_t size, bool enabled) {
  if (!enabled) {
    copy_between_areas<SampleBytes>(dst_areas, dst_offset, src_areas, src_offset,
                               size, channels);
    agc::chain::pass_frames(storage_of(data)->rewinds, size);
    return;
  }
  const agc::chain::staging_area &staging = storage_of(data)->staging;
  char *staged_input = static_cast<char *>(staging.input);
  snd_pcm_uframes_t done = 0;
  do {
    const uint32_t frames = static_cast<uint32_t>(
        std::min<snd_pcm_uframes_t>(size - done, staging.window_frames));
    gather<SampleBytes>(staged_input, src_areas, src_offset + done, frames,
                        channels);
    const size_t samples = static_cast<size_t>(frames) * channels;
    to_chain(staged_input, staged_input, samples, format);
    char *stream_output = dst_interleaved
                              ? sample_address(dst_areas[0], dst_offset + done)
                              : static_cast<char *>(staging.output);
    char *output = format.chain_bytes == format.stream_bytes
                       ? stream_output
                       : static_cast<char *>(staging.output);
    process_window(data, staging, staged_input, output, frames);
    to_stream(stream_output, output, samples, format);
    if (!dst_interleaved) {
      scatter<SampleBytes>(dst_areas, dst_offset + done, stream_output, frames,
                           channels);
    }
    done += frames;
  } while (done < size);
}

// A failed block reaches the application as an error (alsa-lib makes it
// -EPIPE) while the stream would go on running, and a running stream
// cannot be prepared again: snd_pcm_recover would fail with -EBUSY.  So the
// stream is stopped, as an xrun stops it, and the application's recovery
// prepares it and starts it again.  Only after a failure, so off the path
// of every block that is processed.
void stop_after_failed_read(snd_pcm_t *pcm) {
  if (pcm != NULL) snd_pcm_drop(pcm);
}

}  // namespace

extern "C" snd_pcm_sframes_t pcm_agc_alsa_plugin_transfer(
    snd_pcm_extplug_t *ext, const snd_pcm_channel_area_t *dst_areas,
    snd_pcm_uframes_t dst_offset, const snd_pcm_channel_area_t *src_areas,
    snd_pcm_uframes_t src_offset, snd_pcm_uframes_t size) {
  private_data *data = static_cast<private_data *>(ext->private_data);
  // Without a switch element the plugin was inserted to do its job.
  bool enabled = true;
  const int err = plugin_control_read_switch(
      &enabled, data->user_controls, &storage_of(data)->failed_switch_reads);
  if (err < 0) {
    stop_after_failed_read(ext->pcm);
    return err;
  }

  const unsigned int channels = ext->channels;
  const stream_samples format = stream_samples_of(ext->format);
  const unsigned int sample_bits = format.stream_bytes * 8;
  // The slave's side of the block is where it sits in the slave's ring.
  start_block(data, ext,
              ext->stream == SND_PCM_STREAM_PLAYBACK ? dst_offset : src_offset,
              size);
  const bool dst_interleaved =
      is_one_interleaved_buffer(dst_areas, channels, sample_bits);
  if (dst_interleaved &&
      is_one_interleaved_buffer(src_areas, channels, sample_bits)) {
    transfer_interleaved(data, sample_address(dst_areas[0], dst_offset),
                         sample_address(src_areas[0], src_offset), size,
                         channels, format, enabled);
  } else if (format.stream_bytes == 4) {
    transfer_through_staging<4>(data, channels, format, dst_areas, dst_offset,
                                dst_interleaved, src_areas, src_offset, size,
                                enabled);
  } else if (format.stream_bytes == 3) {
    transfer_through_staging<3>(data, channels, format, dst_areas, dst_offset,
                                dst_interleaved, src_areas, src_offset, size,
                                enabled);
  } else {
    transfer_through_staging<2>(data, channels, format, dst_areas, dst_offset,
                                dst_interleaved, src_areas, src_offset, size,
                                enabled);
  }
  if (storage_of(data)->gain_display != NULL) {
    pcm_agc_alsa_plugin_show_gain(data, size, enabled);
  }
  return static_cast<snd_pcm_sframes_t>(size);
}
