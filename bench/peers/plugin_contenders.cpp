// SPDX-License-Identifier: BSD-3-Clause
/* The plugin's own processing: the full chain through the plugin's own
 * callbacks, the filter and the gain control alone through the modules'
 * exported functions with the records that stream initialisation builds,
 * and what one stream allocates.
 *
 * The chain, with the default keys and with the speech-aware levelling's,
 * is the transfer callback as plugin_transfer_stream.h drives it, which
 * filters each window from the source into its staging area and
 * gain-controls it into the destination.  Without a switch element the
 * transfer processes, as it does when a configuration names none; the
 * switch-off copy needs a card's control element and is not measured
 * here. */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "agc/agc.h"
#include "agc/agc_parameters.h"
#include "allocation_count.h"
#include "contender.h"
#include "filter/filter.h"
#include "plugin_transfer_stream.h"

namespace agc_bench {
namespace {

class FilterStream final : public Stream {
 public:
  explicit FilterStream(const StreamFormat &format)
      : channels_(format.channels),
        bits_(format.bits_per_sample),
        filter_(filter_new_filter_state(format.channels, format.rate)) {}
  ~FilterStream() override { filter_free_filter_state(filter_); }

  void process(void *source, void *, uint32_t frames) override {
    filter_add_IIR_filter(source, filter_, frames, channels_, bits_);
  }

 private:
  uint16_t channels_;
  uint16_t bits_;
  filter_state *filter_;
};

// The gain-control records as stream initialisation builds them, with the
// plugin's fixed parameters.
struct GainRecords {
  explicit GainRecords(const StreamFormat &format)
      : settings(agc_new_pcm_settings(format.rate, format.bits_per_sample,
                                      format.channels)),
        input(agc::new_user_input(agc::parameters{}, *settings)),
        state(agc_new_agc_state(format.rate)) {}
  ~GainRecords() {
    agc_free_agc_state(state);
    agc_free_agc_user_input(input);
    agc_free_pcm_settings(settings);
  }
  GainRecords(const GainRecords &) = delete;
  GainRecords &operator=(const GainRecords &) = delete;

  void process(const void *source, void *destination, uint32_t frames) {
    set_automatic_gain(source, destination, frames, input, state, settings);
  }

  pcm_settings *settings;
  agc_user_input *input;
  agc_state *state;
};

class GainStream final : public Stream {
 public:
  explicit GainStream(const StreamFormat &format) : gain_(format) {}
  void process(void *source, void *destination, uint32_t frames) override {
    gain_.process(source, destination, frames);
  }

 private:
  GainRecords gain_;
};

// The gain control alone reads what the filter would have handed it.
void filter_programme(const StreamFormat &format,
                      std::vector<uint8_t> &programme) {
  FilterStream filter(format);
  const uint32_t block = format.block_frames();
  const uint32_t frames =
      static_cast<uint32_t>(programme.size() / format.frame_bytes());
  for (uint32_t at = 0; at < frames; at += block) {
    const uint32_t length = std::min(block, frames - at);
    filter.process(programme.data() + std::size_t{at} * format.frame_bytes(),
                   nullptr, length);
  }
}

const ContenderRegistration chain_registration({
    .name = kPluginChain,
    .order = 1,
    .is_peer = false,
    .s32 = true,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      return open_plugin_transfer(format);
    },
    .prepare_input = nullptr,
});

// The same chain with the speech-aware levelling's default keys.
const ContenderRegistration levelling_registration({
    .name = kPluginLevelling,
    .order = 2,
    .is_peer = false,
    .s32 = true,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      agc::parameters parameters;
      parameters.levelling = true;
      return open_plugin_transfer(format, parameters);
    },
    .prepare_input = nullptr,
});

const ContenderRegistration gain_registration({
    .name = "plugin gain control alone",
    .order = 4,
    .is_peer = false,
    .s32 = true,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      return std::make_unique<GainStream>(format);
    },
    .prepare_input = filter_programme,
});

const ContenderRegistration filter_registration({
    .name = "plugin filter alone",
    .order = 3,
    .is_peer = false,
    .s32 = true,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      return std::make_unique<FilterStream>(format);
    },
    .prepare_input = nullptr,
});

constexpr uint32_t kDefaultRewindWindows = agc::parameters{}.rewind_windows;

const StreamFormat kStereo48k{"48 kHz stereo S16", 48000, 2, 16};
const StreamFormat kStereo48kS32{"48 kHz stereo S32", 48000, 2, 32};
const StreamFormat kMono16k{"16 kHz mono S16", 16000, 1, 16};

std::string describe(const AllocationCount &before,
                     const AllocationCount &after) {
  char text[64];
  std::snprintf(text, sizeof text, "%zu bytes in %zu blocks",
                after.bytes - before.bytes, after.calls - before.calls);
  return text;
}

// What private data and init allocate for one stream, by default one whose
// ring buffer holds 100 ms, as for the speed benchmarks.
std::string stream_heap(const StreamFormat &format, uint32_t rewind_windows,
                        unsigned int buffer_us = 100000) {
  const AllocationCount before = plugin_allocations();
  agc::parameters parameters;
  parameters.rewind_windows = rewind_windows;
  auto stream = open_plugin_transfer(format, parameters, buffer_us);
  const AllocationCount after = plugin_allocations();
  return describe(before, after);
}

const MemoryFactRegistration records_memory({
    .label = "plugin heap of one stream, 48 kHz stereo S16",
    .measure = []() { return stream_heap(kStereo48k, kDefaultRewindWindows); },
});

const MemoryFactRegistration filter_memory({
    .label = "  of which filter_state",
    .measure = []() -> std::string {
      const AllocationCount before = plugin_allocations();
      filter_state *filter = filter_new_filter_state(2, 48000);
      const AllocationCount after = plugin_allocations();
      filter_free_filter_state(filter);
      return describe(before, after);
    },
});

const MemoryFactRegistration agc_state_memory({
    .label = "  of which agc_state",
    .measure = []() -> std::string {
      const AllocationCount before = plugin_allocations();
      agc_state *state = agc_new_agc_state(48000);
      const AllocationCount after = plugin_allocations();
      agc_free_agc_state(state);
      return describe(before, after);
    },
});

const MemoryFactRegistration records_memory_s32({
    .label = "  the same, 48 kHz stereo S32",
    .measure = []() { return stream_heap(kStereo48kS32, kDefaultRewindWindows); },
});

const MemoryFactRegistration records_memory_mono({
    .label = "  the same, 16 kHz mono S16",
    .measure = []() { return stream_heap(kMono16k, kDefaultRewindWindows); },
});

const MemoryFactRegistration records_memory_long_buffer({
    .label = "  the same with a 500 ms buffer, 48 kHz stereo S16",
    .measure = []() { return stream_heap(kStereo48k, kDefaultRewindWindows, 500000); },
});

const MemoryFactRegistration records_memory_no_rewinds({
    .label = "  the same with rewind_windows 0, 48 kHz stereo S16",
    .measure = []() { return stream_heap(kStereo48k, 0); },
});

const MemoryFactRegistration records_memory_no_rewinds_s32({
    .label = "  the same with rewind_windows 0, 48 kHz stereo S32",
    .measure = []() { return stream_heap(kStereo48kS32, 0); },
});

const MemoryFactRegistration records_memory_no_rewinds_mono({
    .label = "  the same with rewind_windows 0, 16 kHz mono S16",
    .measure = []() { return stream_heap(kMono16k, 0); },
});

// Blocks the plugin allocates while it processes: must stay at none.
const MemoryFactRegistration processing_allocations({
    .label = "plugin allocations while processing the programme",
    .measure = []() -> std::string {
      std::vector<uint8_t> samples = make_programme_samples(kStereo48k);
      const std::unique_ptr<Stream> stream = open_plugin_transfer(kStereo48k);
      const uint32_t block = kStereo48k.block_frames();
      const uint32_t frames =
          static_cast<uint32_t>(samples.size() / kStereo48k.frame_bytes());
      std::vector<uint8_t> output(samples.size());
      const AllocationCount before = plugin_allocations();
      for (uint32_t at = 0; at + block <= frames; at += block) {
        const std::size_t offset = std::size_t{at} * kStereo48k.frame_bytes();
        stream->process(samples.data() + offset, output.data() + offset, block);
      }
      const AllocationCount after = plugin_allocations();
      char text[32];
      std::snprintf(text, sizeof text, "%zu", after.calls - before.calls);
      return text;
    },
});

}  // namespace
}  // namespace agc_bench
