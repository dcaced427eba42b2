// SPDX-License-Identifier: BSD-3-Clause
#include "tuned_plugin_stream.h"

#include <algorithm>

#include "chain/processing_chain.h"

namespace agc_bench {
namespace {

// Feeds blocks of any length through the processing chain in windows no longer than the staging
// area. The stream records and staging area are built once and reused by later calls, so
// processing continues from one block to the next.
class TunedPluginStream final : public Stream {
 public:
  TunedPluginStream(const StreamFormat &format,
                    const agc::parameters &parameters)
      : frame_bytes_(format.frame_bytes()),
        records_(agc::chain::new_stream_records(
            format.rate, format.bits_per_sample, format.channels, parameters)),
        staging_(agc::chain::new_staging_area(records_)) {}
  ~TunedPluginStream() override {
    agc::chain::free_staging_area(staging_);
    agc::chain::free_stream_records(records_);
  }
  // The destructor frees both members, so a copy would free them a second time.
  TunedPluginStream(const TunedPluginStream &) = delete;
  TunedPluginStream &operator=(const TunedPluginStream &) = delete;

  void process(void *source, void *destination, uint32_t frames) override {
    auto *in = static_cast<const uint8_t *>(source);
    auto *out = static_cast<uint8_t *>(destination);
    for (uint32_t done = 0; done < frames;) {
      // With a window of 256 frames, a 480-frame block runs as 256 and then 224. window_frames
      // must be above zero, or done would not advance.
      const uint32_t window = std::min(staging_.window_frames, frames - done);
      agc::chain::process_window(records_, staging_, in + done * frame_bytes_,
                                 out + done * frame_bytes_, window);
      done += window;
    }
  }

 private:
  uint32_t frame_bytes_;
  agc::chain::stream_records records_;
  // Built from records_, so it has to stay declared after it.
  agc::chain::staging_area staging_;
};

}  // namespace

std::unique_ptr<Stream> open_tuned_plugin(const StreamFormat &format,
                                          const agc::parameters &parameters) {
  return std::make_unique<TunedPluginStream>(format, parameters);
}

}  // namespace agc_bench
