// SPDX-License-Identifier: BSD-3-Clause
// The plugin's processing of one stream, outside ALSA: its own processing
// chain, on records built as the plugin's stream initialisation builds
// them, fed one period at a time.
#ifndef AGC_PROCESS_AGC_CHAIN_H
#define AGC_PROCESS_AGC_CHAIN_H

#include <cstdint>
#include <functional>

#include "agc/agc_parameters.h"
#include "agc/agc_unexported.h"
#include "chain/processing_chain.h"

namespace agc_process {

// Called after each analysis window with the window's first frame (counted
// from the start of the stream), its report and its output peak.
using WindowObserver = std::function<void(
    uint64_t first_frame, const agc_window_report &report,
    uint32_t output_peak)>;

class AgcChain {
 public:
  // Default parameters are the plugin's, with which the chain processes
  // exactly as the plugin does.
  AgcChain(uint32_t rate, uint16_t bits_per_sample, uint16_t channels,
           const agc::parameters &parameters);
  ~AgcChain();
  AgcChain(const AgcChain &) = delete;
  AgcChain &operator=(const AgcChain &) = delete;

  // Processes one period as the plugin's transfer does with the switch on,
  // writing the gain-controlled samples to `output`; `input` keeps its
  // samples.  The observer, when set, sees every window.
  void process_period(const void *input, void *output, uint32_t frames,
                      const WindowObserver &observer);

  uint32_t max_amplitude() const {
    return records_.pcm_settings->max_amplitude;
  }

 private:
  agc::chain::stream_records records_;
  agc::chain::staging_area staging_;
  uint64_t frames_done_ = 0;
};

}  // namespace agc_process

#endif
