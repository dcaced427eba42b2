/* The plugin's own processing, through the modules' exported functions with
 * the records that stream initialisation builds. */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "agc/agc.h"
#include "allocation_count.h"
#include "contender.h"
#include "filter/filter.h"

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
        input(agc_new_agc_user_input(-12, -80, 0, 0.4f, 0.04f, 3.0f,
                                     settings->max_amplitude, settings->rate,
                                     60, -1)),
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

// What the transfer does with the switch on: the source filtered in place,
// then gain-controlled into the destination.
class ChainStream final : public Stream {
 public:
  explicit ChainStream(const StreamFormat &format)
      : filter_(format), gain_(format) {}
  void process(void *source, void *destination, uint32_t frames) override {
    filter_.process(source, destination, frames);
    gain_.process(source, destination, frames);
  }

 private:
  FilterStream filter_;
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
      return std::make_unique<ChainStream>(format);
    },
    .prepare_input = nullptr,
});

const ContenderRegistration gain_registration({
    .name = "plugin gain control alone",
    .order = 3,
    .is_peer = false,
    .s32 = true,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      return std::make_unique<GainStream>(format);
    },
    .prepare_input = filter_programme,
});

const ContenderRegistration filter_registration({
    .name = "plugin filter alone",
    .order = 2,
    .is_peer = false,
    .s32 = true,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      return std::make_unique<FilterStream>(format);
    },
    .prepare_input = nullptr,
});

const StreamFormat kStereo48k{"48 kHz stereo S16", 48000, 2, 16};

std::string describe(const AllocationCount &before,
                     const AllocationCount &after) {
  char text[64];
  std::snprintf(text, sizeof text, "%zu bytes in %zu blocks",
                after.bytes - before.bytes, after.calls - before.calls);
  return text;
}

const MemoryFactRegistration records_memory({
    .label = "plugin records of one stream, 48 kHz stereo S16",
    .measure = []() -> std::string {
      const AllocationCount before = plugin_allocations();
      auto stream = std::make_unique<ChainStream>(kStereo48k);
      const AllocationCount after = plugin_allocations();
      return describe(before, after);
    },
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

// Blocks the plugin allocates while it processes: must stay at none.
const MemoryFactRegistration processing_allocations({
    .label = "plugin allocations while processing the programme",
    .measure = []() -> std::string {
      std::vector<uint8_t> samples = make_programme_samples(kStereo48k);
      ChainStream stream(kStereo48k);
      const uint32_t block = kStereo48k.block_frames();
      const uint32_t frames =
          static_cast<uint32_t>(samples.size() / kStereo48k.frame_bytes());
      std::vector<uint8_t> output(samples.size());
      const AllocationCount before = plugin_allocations();
      for (uint32_t at = 0; at + block <= frames; at += block) {
        const std::size_t offset = std::size_t{at} * kStereo48k.frame_bytes();
        stream.process(samples.data() + offset, output.data() + offset, block);
      }
      const AllocationCount after = plugin_allocations();
      char text[32];
      std::snprintf(text, sizeof text, "%zu", after.calls - before.calls);
      return text;
    },
});

}  // namespace
}  // namespace agc_bench
