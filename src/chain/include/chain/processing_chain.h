// SPDX-License-Identifier: BSD-3-Clause
// The processing of one stream, the same code for the plugin's transfer
// and the offline tool: the high-pass filter, then the gain control, one
// analysis window per call, on the records the plugin builds at stream
// initialisation.
//
// Each window is filtered in a staging area, so that the caller's source
// keeps its samples.  With floating-point hardware the filter measures the
// window's peak and mean squares in its own loop, where their work overlaps
// the recursion's; the integer routines gain nothing from that and the gain
// control measures after.  Either way the output and the state are those
// of filter_add_IIR_filter followed by set_automatic_gain on the window.
// Nothing here allocates once the records and the staging area are built.
#ifndef AGC_CHAIN_PROCESSING_CHAIN_H
#define AGC_CHAIN_PROCESSING_CHAIN_H

#include <cstddef>
#include <cstdint>

#include "agc/agc.h"
#include "agc/agc_parameters.h"
#include "agc/agc_unexported.h"
#include "filter/filter.h"
#include "levelling/speech_levelling.h"

namespace agc::chain {

// The records of one stream.  Whoever builds them owns them (the plugin's
// private_data and its storage, the tool's chain).  With the speech-aware
// levelling its record takes the gain control's place: agc_state then
// only gives the window length, and windows run on across calls.
struct stream_records {
  struct pcm_settings *pcm_settings;
  struct agc_user_input *agc_user_input;
  struct agc_state *agc_state;
  struct filter_state *filter_state;
  agc::levelling::stream *levelling;  // NULL without the levelling
  // The gain ceiling, a linear factor: the PCM block's max_gain in dB,
  // where agc_user_input keeps the factor's integer part.
  float max_gain;
};

// The records of a stream at `rate` with `bits_per_sample` and `channels`,
// the gain control's from `parameters`.  Never fails: exhausted memory is
// fatal.
stream_records new_stream_records(uint32_t rate, uint16_t bits_per_sample,
                                  uint16_t channels,
                                  const agc::parameters &parameters);
// Frees the records and leaves their pointers NULL; accepts NULL ones.
void free_stream_records(stream_records &records);

// Where a window is processed: one window of input, filtered there in
// place; one of output, for a caller whose destination is not one
// interleaved buffer; the window's mean square of every channel; and the
// gain ramp's scratch (NULL where the stream's ramp needs none), so that a
// window that cuts at frame after frame takes nothing large from the audio
// thread's stack.
struct staging_area {
  void *input;
  void *output;
  double *mean_squares;
  agc_ramp_scratch *ramp_scratch;
  uint32_t window_frames;  // frames of each half: one analysis window
};

// A staging area for the records' stream, all in one block; never fails.
staging_area new_staging_area(const stream_records &records);
// Frees it and leaves it empty; accepts an empty one.
void free_staging_area(staging_area &staging);

// Filters the `frames` frames (at most one window) in staging.input in
// place and writes them gain-controlled to `output`, which must not
// overlap them; returns what the gain control measured and decided (with
// the levelling, in the last window the frames reach).  An empty window
// changes nothing and reports zeros.
agc_window_report process_staged_window(const stream_records &records,
                                        const staging_area &staging,
                                        void *output, uint32_t frames);

// Where a window's source samples are copied, in two runs: its first
// `first_frames` frames at `first`, the rest at `rest`, frames of
// `frame_bytes` bytes.
struct source_copy {
  void *first;
  uint32_t first_frames;
  void *rest;
  size_t frame_bytes;
};

// Copies `frames` frames of `input` there in one go.
void copy_source(const source_copy &copy, const void *input, uint32_t frames);

// The same for `frames` interleaved frames of `input`, which keeps its
// samples: the filter reads them and writes the filtered window into the
// staging area in the same pass, and copies them to `copy` where one is
// given (the samples are copied whether or not the filter reads them).
agc_window_report process_window(const stream_records &records,
                                 const staging_area &staging,
                                 const void *input, void *output,
                                 uint32_t frames,
                                 const source_copy *copy = nullptr);

}  // namespace agc::chain

#endif
