// SPDX-License-Identifier: BSD-3-Clause
#include "chain/processing_chain.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "agc/level_measurement.h"
#include "common/fatal_assert.h"
#include "exact_arithmetic/vector_target.h"
#include "levelling/whole_window_levels.h"
#include "measuring_filter.h"

namespace agc::chain {

namespace {

size_t frame_bytes(const pcm_settings &settings) {
  return static_cast<size_t>(settings.channels) *
         (settings.bits_per_sample == 16 ? 2u : 4u);
}

#if AGC_INTEGER_ARITHMETIC
// The mean square of one channel of `frames` frames by the gain control's
// rule, as its measurement takes it.
template <typename Sample>
double mean_square_of(const Sample *samples, uint32_t frames,
                      uint16_t channels) {
  if (frames <= agc::exact::unpacked::kMaxDivisor)
    return agc::integer_mean_square(samples, 0, frames, channels);
  double mean_square = 0.0, count = 1.0;
  for (uint32_t index = 0; index < frames; ++index) {
    const double x = static_cast<double>(samples[std::size_t{index} * channels]);
    mean_square = (x * x) / count + agc::kept_weight(index, count) * mean_square;
    count = count + 1.0;
  }
  return mean_square;
}

template <typename Sample>
uint32_t measure(const Sample *samples, uint32_t frames, uint16_t channels,
                 double *mean_squares) {
  for (uint16_t channel = 0; channel < channels; ++channel)
    mean_squares[channel] = mean_square_of(samples + channel, frames, channels);
  return agc::peak_of(samples, std::size_t{frames} * channels);
}

// The same for a piece of the levelling's window: from its sums of squares
// where the piece completes the window and they tell.
template <typename Sample>
uint32_t measure_piece(const Sample *samples, uint32_t frames,
                       uint16_t channels, double *mean_squares,
                       const levelling::stream *completed) {
  uint32_t peak = 0;
  if (completed != nullptr &&
      levelling::bracket_mean_squares(samples, frames, channels, *completed,
                                      mean_squares, peak))
    return peak;
  return measure(samples, frames, channels, mean_squares);
}
#endif

// Filters `frames` frames of `source` into `filtered` (the same buffer or
// one that does not overlap it) and measures them: returns their peak and
// leaves each channel's mean square in mean_squares.  `completed` is the
// levelling whose window these frames complete, or NULL.
uint32_t filter_and_measure(const void *source, void *filtered,
                            filter_state *filter_state, uint32_t frames,
                            const pcm_settings &settings, double *mean_squares,
                            const levelling::stream *completed) {
#if AGC_INTEGER_ARITHMETIC
  if (filtered != source)
    memcpy(filtered, source, frames * frame_bytes(settings));
  filter_add_IIR_filter(filtered, filter_state, frames, settings.channels,
                        settings.bits_per_sample);
  if (settings.bits_per_sample == 16)
    return measure_piece(static_cast<const int16_t *>(filtered), frames,
                         settings.channels, mean_squares, completed);
  return measure_piece(static_cast<const int32_t *>(filtered), frames,
                       settings.channels, mean_squares, completed);
#else
  (void)completed;
  return filter_measuring(source, filtered, filter_state, frames,
                          settings.channels, settings.bits_per_sample,
                          mean_squares);
#endif
}

// The levelling's windows run on across calls: the frames are cut where
// the window under way ends, and each piece is filtered, measured and
// levelled in turn.
agc_window_report level_window(const stream_records &records,
                               const staging_area &staging,
                               const void *source, void *output,
                               uint32_t frames) {
  levelling::stream &levelling = *records.levelling;
  const size_t bytes = frame_bytes(*records.pcm_settings);
  agc_window_report report{};
  for (uint32_t done = 0; done < frames;) {
    const uint32_t left =
        levelling::frames_to_window_end(levelling.settings, levelling.state);
    const uint32_t piece = std::min(frames - done, left);
    char *input = static_cast<char *>(staging.input) + done * bytes;
    const uint32_t peak = filter_and_measure(
        static_cast<const char *>(source) + done * bytes, input,
        records.filter_state, piece, *records.pcm_settings,
        staging.mean_squares, piece == left ? &levelling : nullptr);
    report = levelling::level_piece(input,
                                    static_cast<char *>(output) + done * bytes,
                                    piece, peak, staging.mean_squares,
                                    levelling.settings, levelling.state,
                                    staging.ramp_scratch);
    done += piece;
  }
  return report;
}

}  // namespace

stream_records new_stream_records(uint32_t rate, uint16_t bits_per_sample,
                                  uint16_t channels,
                                  const agc::parameters &parameters) {
  stream_records records{};
  records.pcm_settings = agc_new_pcm_settings(rate, bits_per_sample, channels);
  records.agc_user_input =
      agc::new_user_input(parameters, *records.pcm_settings);
  records.agc_state = agc_new_agc_state(records.pcm_settings->rate);
  records.filter_state = filter_new_filter_state(channels, rate);
  records.max_gain = agc::max_gain_factor(parameters.max_gain_db);
  if (parameters.levelling) {
    records.levelling = levelling::new_stream(
        parameters, *records.pcm_settings, *records.agc_user_input,
        records.agc_state->window_length);
  }
  return records;
}

void free_stream_records(stream_records &records) {
  agc_free_pcm_settings(records.pcm_settings);
  agc_free_agc_user_input(records.agc_user_input);
  agc_free_agc_state(records.agc_state);
  filter_free_filter_state(records.filter_state);
  levelling::free_stream(records.levelling);
  records = stream_records{};
}

// The window of input, the window of output, then, on a double's
// boundary, the mean squares and the ramp's scratch.
staging_area new_staging_area(const stream_records &records) {
  const uint32_t window = records.agc_state->window_length;
  const uint16_t channels = records.pcm_settings->channels;
  const size_t window_bytes =
      static_cast<size_t>(window) * frame_bytes(*records.pcm_settings);
  const size_t mean_squares_offset =
      (2 * window_bytes + sizeof(double) - 1) / sizeof(double) *
      sizeof(double);
  const size_t scratch_offset =
      mean_squares_offset + channels * sizeof(double);
  const size_t scratch_bytes = agc_ramp_scratch_bytes(channels);
  const size_t bytes = scratch_offset + scratch_bytes;
  void *staging = calloc(1, std::max<size_t>(bytes, 1));
  FATAL_ASSERT(staging != NULL);
  char *block = static_cast<char *>(staging);
  return {staging, block + window_bytes,
          static_cast<double *>(staging) + mean_squares_offset / sizeof(double),
          scratch_bytes == 0 ? nullptr
                             : static_cast<agc_ramp_scratch *>(
                                   static_cast<void *>(block + scratch_offset)),
          window};
}

// The input pointer is the start of the whole block, so this one free also releases the output
// half and the mean squares.
void free_staging_area(staging_area &staging) {
  free(staging.input);
  staging = staging_area{};
}

void copy_source(const source_copy &copy, const void *input,
                 uint32_t frames) {
  const size_t first =
      size_t{std::min(frames, copy.first_frames)} * copy.frame_bytes;
  memcpy(copy.first, input, first);
  memcpy(copy.rest, static_cast<const char *>(input) + first,
         size_t{frames} * copy.frame_bytes - first);
}

agc_window_report process_window(const stream_records &records,
                                 const staging_area &staging,
                                 const void *input, void *output,
                                 uint32_t frames, const source_copy *copy) {
  if (frames == 0) return agc_window_report{};
  FATAL_ASSERT(frames <= staging.window_frames);
  // Only the measuring filter copies in its loop, and only where the
  // lanes are SSE2's: the levelling's pieces, the integer routines and the
  // generic lanes take the copy first (without a vector unit the generic
  // lanes' copy of a few bytes per frame is a library call; with one it
  // has not been measured).
  if (copy != nullptr && (!AGC_VECTOR_SSE2 || records.levelling != nullptr)) {
    copy_source(*copy, input, frames);
    copy = nullptr;
  }
  if (records.levelling != nullptr)
    return level_window(records, staging, input, output, frames);
  const pcm_settings *settings = records.pcm_settings;
#if AGC_INTEGER_ARITHMETIC
  // The gain control measures the filtered window itself.
  if (input != staging.input)
    memcpy(staging.input, input, frames * frame_bytes(*settings));
  filter_add_IIR_filter(staging.input, records.filter_state, frames,
                        settings->channels, settings->bits_per_sample);
  return agc::process_window_capped(staging.input, output, 0, frames,
                                    records.agc_user_input, records.max_gain,
                                    records.agc_state, settings,
                                    staging.ramp_scratch);
#else
  const uint32_t peak = filter_measuring(
      input, staging.input, records.filter_state, frames, settings->channels,
      settings->bits_per_sample, staging.mean_squares, copy);
  return agc::process_measured_window_capped(
      staging.input, output, frames, peak, staging.mean_squares,
      records.agc_user_input, records.max_gain, records.agc_state, settings,
      staging.ramp_scratch);
#endif
}

agc_window_report process_staged_window(const stream_records &records,
                                        const staging_area &staging,
                                        void *output, uint32_t frames) {
  return process_window(records, staging, staging.input, output, frames);
}

}  // namespace agc::chain
