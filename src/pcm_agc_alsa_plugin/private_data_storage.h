/* What the plugin's callbacks share beyond the exported private_data
 * record.  C++ only: never crosses the C boundary. */
#ifndef AGC_PCM_AGC_ALSA_PLUGIN_PRIVATE_DATA_STORAGE_H
#define AGC_PCM_AGC_ALSA_PLUGIN_PRIVATE_DATA_STORAGE_H

#include <stdint.h>

#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "rewind_history.h"

/* The block pcm_agc_alsa_plugin_new_private_data allocates: the exported
 * record first, so that a private_data pointer is a pointer to this block,
 * then an interleaved staging area where the transfer filters a copy of the
 * source, so that the source keeps its samples.  The staging area holds one
 * analysis window of input followed by one of output (used when the
 * destination areas are not one interleaved buffer), then the window's
 * mean square of every channel; it is sized by init with the processing
 * records, so the transfer never allocates. */
struct private_data_storage {
  private_data record;
  void *staging;
  uint32_t staging_frames; /* frames of each half, one analysis window */
  double *mean_squares;    /* in the staging block, one per channel */
  rewind_history *rewinds; /* built by init with the processing records */
  uint64_t buffer_frames;  /* the ring buffer's size, set at hw_params */
};

/* The record is the first member of a block from calloc, so the block is
 * aligned for the whole storage, 64-bit member included, even where a
 * private_data alone needs less (32-bit targets). */
inline private_data_storage *storage_of(private_data *record) {
  return static_cast<private_data_storage *>(static_cast<void *>(record));
}

/* Releases what init builds (the four processing records, the staging area,
 * the rewind history and the software-parameters container) and leaves their pointers NULL. */
void pcm_agc_alsa_plugin_release_stream_records(private_data *private_data);

#endif
