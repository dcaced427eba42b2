/* The plugin's own processing, through the modules' exported functions with
 * the records that stream initialisation builds. */
#include <cstdio>
#include <string>
#include <vector>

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

const MemoryFactRegistration filter_memory({
    .label = "plugin filter_state, 48 kHz stereo",
    .measure = []() -> std::string {
      const AllocationCount before = plugin_allocations();
      filter_state *filter = filter_new_filter_state(2, 48000);
      const AllocationCount after = plugin_allocations();
      filter_free_filter_state(filter);
      return describe(before, after);
    },
});

// Blocks the plugin allocates while it processes: must stay at none.
const MemoryFactRegistration processing_allocations({
    .label = "plugin allocations while processing the programme",
    .measure = []() -> std::string {
      std::vector<uint8_t> samples = make_programme_samples(kStereo48k);
      FilterStream stream(kStereo48k);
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
