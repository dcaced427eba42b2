// SPDX-License-Identifier: BSD-3-Clause
/* The plugin's own processing: the full chain through the plugin's own
 * callbacks, the filter and the gain control alone through the modules'
 * exported functions with the records that stream initialisation builds,
 * and what one stream allocates.
 *
 * The chain runs private data and init as alsa-lib runs them for a stream,
 * then the transfer callback on interleaved areas, which filters a staged
 * copy of each window and gain-controls it into the destination.  Without a
 * switch element the transfer processes, as it does when a configuration
 * names none; the switch-off copy needs a card's control element and is not
 * measured here.  Init takes a configured PCM for its software parameters:
 * alsa-lib's null PCM, which needs no card. */
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "agc/agc.h"
#include "agc/agc_parameters.h"
#include "allocation_count.h"
#include "common/plugin_name.h"
#include "contender.h"
#include "filter/filter.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "private_data_storage.h"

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

class TransferStream final : public Stream {
 public:
  // `rewind_windows` as the PCM block's key of that name sets it; the ring
  // buffer holds `buffer_us` microseconds.
  explicit TransferStream(const StreamFormat &format,
                          uint32_t rewind_windows = kRewindWindows,
                          unsigned int buffer_us = 100000)
      : source_areas_(format.channels), destination_areas_(format.channels) {
    const snd_pcm_format_t sample_format = format.bits_per_sample == 16
                                               ? SND_PCM_FORMAT_S16_LE
                                               : SND_PCM_FORMAT_S32_LE;
    if (snd_pcm_open(&pcm_, "null", SND_PCM_STREAM_PLAYBACK, 0) < 0 ||
        snd_pcm_set_params(pcm_, sample_format, SND_PCM_ACCESS_RW_INTERLEAVED,
                           format.channels, format.rate, 0, buffer_us) < 0) {
      std::fprintf(stderr, "cannot configure alsa-lib's null PCM\n");
      std::exit(1);
    }
    ext_.version = SND_PCM_EXTPLUG_VERSION;
    ext_.name = AGC_PLUGIN_NAME;
    ext_.pcm = pcm_;
    ext_.stream = SND_PCM_STREAM_PLAYBACK;
    ext_.format = sample_format;
    ext_.channels = format.channels;
    ext_.rate = format.rate;
    ext_.private_data = pcm_agc_alsa_plugin_new_private_data();
    // What the open takes from the PCM block and hw_params notes.
    private_data_storage *storage =
        storage_of(static_cast<private_data *>(ext_.private_data));
    storage->rewind_windows = rewind_windows;
    snd_pcm_uframes_t buffer_frames = 0, period_frames = 0;
    snd_pcm_get_params(pcm_, &buffer_frames, &period_frames);
    // Whole blocks in the ring, as a client's periods are, so that a block
    // is one transfer unless the programme's short last one shifts them.
    const snd_pcm_uframes_t block = format.block_frames();
    ring_frames_ = std::max<snd_pcm_uframes_t>(
        2 * block, (buffer_frames + block - 1) / block * block);
    storage->buffer_frames = ring_frames_;
    frame_bytes_ = format.frame_bytes();
    if (pcm_agc_alsa_plugin_init(&ext_) < 0) {
      std::fprintf(stderr, "the plugin's init failed\n");
      std::exit(1);
    }
    for (unsigned int c = 0; c < format.channels; ++c) {
      source_areas_[c].first = c * format.bits_per_sample;
      source_areas_[c].step = format.channels * format.bits_per_sample;
    }
    destination_areas_ = source_areas_;
  }
  ~TransferStream() override {
    pcm_agc_alsa_plugin_free_private_data(
        static_cast<private_data *>(ext_.private_data));
    snd_pcm_close(pcm_);
  }
  TransferStream(const TransferStream &) = delete;
  TransferStream &operator=(const TransferStream &) = delete;

  // Each block goes where a client's ring would hold it, at the stream's
  // position, and is cut at the ring's end as alsa-lib cuts transfers: a
  // block handed at the same offset every time would look to the plugin
  // like a rewind to the block before, undone at every block.  The areas
  // are placed so that the block's frames lie at that offset.
  void process(void *source, void *destination, uint32_t frames) override {
    auto *from = static_cast<char *>(source);
    auto *to = static_cast<char *>(destination);
    while (frames > 0) {
      const snd_pcm_uframes_t offset = position_ % ring_frames_;
      const snd_pcm_uframes_t chunk =
          std::min<snd_pcm_uframes_t>(frames, ring_frames_ - offset);
      for (snd_pcm_channel_area_t &area : source_areas_)
        area.addr = from - offset * frame_bytes_;
      for (snd_pcm_channel_area_t &area : destination_areas_)
        area.addr = to - offset * frame_bytes_;
      pcm_agc_alsa_plugin_transfer(&ext_, destination_areas_.data(), offset,
                                   source_areas_.data(), offset, chunk);
      from += chunk * frame_bytes_;
      to += chunk * frame_bytes_;
      position_ += chunk;
      frames -= static_cast<uint32_t>(chunk);
    }
  }

 private:
  snd_pcm_t *pcm_ = nullptr;
  snd_pcm_extplug_t ext_{};
  std::vector<snd_pcm_channel_area_t> source_areas_, destination_areas_;
  snd_pcm_uframes_t ring_frames_ = 0;
  snd_pcm_uframes_t position_ = 0;
  std::size_t frame_bytes_ = 0;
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
      return std::make_unique<TransferStream>(format);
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
  auto stream =
      std::make_unique<TransferStream>(format, rewind_windows, buffer_us);
  const AllocationCount after = plugin_allocations();
  return describe(before, after);
}

const MemoryFactRegistration records_memory({
    .label = "plugin heap of one stream, 48 kHz stereo S16",
    .measure = []() { return stream_heap(kStereo48k, kRewindWindows); },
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
    .measure = []() { return stream_heap(kStereo48kS32, kRewindWindows); },
});

const MemoryFactRegistration records_memory_mono({
    .label = "  the same, 16 kHz mono S16",
    .measure = []() { return stream_heap(kMono16k, kRewindWindows); },
});

const MemoryFactRegistration records_memory_long_buffer({
    .label = "  the same with a 500 ms buffer, 48 kHz stereo S16",
    .measure = []() { return stream_heap(kStereo48k, kRewindWindows, 500000); },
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
      TransferStream stream(kStereo48k);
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
