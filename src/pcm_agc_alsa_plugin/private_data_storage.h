// SPDX-License-Identifier: BSD-3-Clause
/* What the plugin's callbacks share beyond the exported private_data
 * record.  C++ only: never crosses the C boundary. */
#ifndef AGC_PCM_AGC_ALSA_PLUGIN_PRIVATE_DATA_STORAGE_H
#define AGC_PCM_AGC_ALSA_PLUGIN_PRIVATE_DATA_STORAGE_H

#include <stdint.h>

#include "agc/agc_parameters.h"
#include "chain/processing_chain.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "chain/rewind_history.h"
#include "plugin_control/plugin_control_unexported.h"

/* The block pcm_agc_alsa_plugin_new_private_data allocates: the exported
 * record first, so that a private_data pointer is a pointer to this block,
 * then the processing chain's staging area, where the transfer filters a
 * copy of the source, so that the source keeps its samples (its output
 * half takes the windows of a destination that is not one interleaved
 * buffer and the window a rewind cuts, processed again).  Init builds the staging area and the rewind
 * history with the processing records, so the transfer never allocates.
 * The gain control's parameters and the windows the rewind history keeps
 * come from the PCM block at open and build the records at every init.
 * The speech-aware levelling's record, built by init with the others when
 * the PCM block asks for it.  The count of switch reads that have
 * failed in a row.  Last, the element that shows the gain, when the PCM
 * block asks for it, and the frames of the stream until its next update. */
struct private_data_storage {
  private_data record;
  agc::chain::staging_area staging;
  agc::chain::rewind_history *rewinds; /* built by init; NULL: none kept */
  uint64_t buffer_frames;  /* the ring buffer's size, set at hw_params */
  snd_pcm_access_t access; /* the application's, set at hw_params */
  snd_pcm_format_t format; /* the records were built for, set by init */
  agc::parameters parameters;
  agc::levelling::stream *levelling; /* NULL without the levelling */
  float max_gain; /* the chain's gain ceiling, built with the records */
  unsigned int failed_switch_reads; /* in a row, for the log's rate limit */
  gain_element *gain_display; /* NULL without show_gain */
  uint32_t frames_to_gain_update;
};

/* The record is the first member of a block from calloc, so the block is
 * aligned for the whole storage, 64-bit member included, even where a
 * private_data alone needs less (32-bit targets). */
inline private_data_storage *storage_of(private_data *record) {
  return static_cast<private_data_storage *>(static_cast<void *>(record));
}
inline const private_data_storage *storage_of(const private_data *record) {
  return static_cast<const private_data_storage *>(
      static_cast<const void *>(record));
}

/* The processing records the exported record and its storage own, as the
 * chain takes them. */
inline agc::chain::stream_records records_of(const private_data *record) {
  return {record->pcm_settings, record->agc_user_input, record->agc_state,
          record->filter_state, storage_of(record)->levelling,
          storage_of(record)->max_gain};
}

/* Releases what init builds (the processing records, the staging area,
 * the rewind history and the software-parameters container) and leaves
 * their pointers NULL. */
void pcm_agc_alsa_plugin_release_stream_records(private_data *private_data);

/* Shows the gain on the gain element after a block of `frames` frames,
 * when it has one and 100 ms of the stream have passed since the last
 * update: at most one element write per call.  The gain is the chain's
 * while the switch is on, unity while it is off. */
void pcm_agc_alsa_plugin_show_gain(private_data *private_data,
                                   snd_pcm_uframes_t frames, bool enabled);

#endif
