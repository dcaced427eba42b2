// SPDX-License-Identifier: BSD-3-Clause
#include "agc_chain.h"

#include <algorithm>
#include <cstddef>

namespace agc_process {

namespace {

// Runs one stream through the gain control, a period at a time. The constructor builds the stream
// records and then a staging area from them; process_period cuts the period into windows and
// processes each from input to output. When an observer is set, it also measures the output peak
// of each window and reports it. The records and the frame count last from call to call, so
// periods must come in stream order.
template <typename Sample>
uint32_t peak_magnitude(const Sample *samples, size_t count) {
  uint32_t peak = 0;
  for (size_t i = 0; i < count; ++i) {
    // Widened before negating: -2147483648 has no positive int32_t, but its magnitude 2147483648
    // fits uint32_t.
    const int64_t value = samples[i];
    peak = std::max(peak, static_cast<uint32_t>(value < 0 ? -value : value));
  }
  return peak;
}

}  // namespace

AgcChain::AgcChain(uint32_t rate, uint16_t bits_per_sample, uint16_t channels,
                   const agc::parameters &parameters)
    : records_(agc::chain::new_stream_records(rate, bits_per_sample, channels,
                                              parameters)),
      staging_(agc::chain::new_staging_area(records_)) {}

AgcChain::~AgcChain() {
  // Freed in reverse order of creation, since the staging area was made from the records.
  agc::chain::free_staging_area(staging_);
  agc::chain::free_stream_records(records_);
}

// Cuts the period into windows as the plugin's transfer does: they restart
// at every period and the last one may be short.
void AgcChain::process_period(const void *input, void *output,
                              uint32_t frames,
                              const WindowObserver &observer) {
  // Every width but 16 is taken as 4 bytes per sample, so a 24-bit stereo frame is 8 bytes.
  const bool wide = records_.pcm_settings->bits_per_sample != 16;
  const size_t channels = records_.pcm_settings->channels;
  const size_t frame_bytes = channels * (wide ? 4 : 2);
  for (uint32_t first = 0; first < frames;) {
    const uint32_t count = std::min(frames - first, staging_.window_frames);
    const size_t offset = static_cast<size_t>(first) * frame_bytes;
    const agc_window_report report = agc::chain::process_window(
        records_, staging_, static_cast<const char *>(input) + offset,
        static_cast<char *>(output) + offset, count);
    if (observer) {
      const size_t sample = static_cast<size_t>(first) * channels;
      const size_t samples = static_cast<size_t>(count) * channels;
      const uint32_t output_peak =
          wide ? peak_magnitude(static_cast<const int32_t *>(output) + sample,
                                samples)
               : peak_magnitude(static_cast<const int16_t *>(output) + sample,
                                samples);
      // frames_done_ still excludes this period, so adding `first` gives the position in the
      // stream.
      observer(frames_done_ + first, report, output_peak);
    }
    first += count;
  }
  frames_done_ += frames;
}

}  // namespace agc_process
