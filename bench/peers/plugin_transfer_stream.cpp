// SPDX-License-Identifier: BSD-3-Clause
#include "plugin_transfer_stream.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/plugin_name.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "private_data_storage.h"

namespace agc_bench {
namespace {

// Init takes a configured PCM for its software parameters: alsa-lib's null
// PCM, which needs no card.
class TransferStream final : public Stream {
 public:
  TransferStream(const StreamFormat &format, const agc::parameters &parameters,
                 unsigned int buffer_us)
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
    storage->parameters = parameters;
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

}  // namespace

std::unique_ptr<Stream> open_plugin_transfer(const StreamFormat &format,
                                             const agc::parameters &parameters,
                                             unsigned int buffer_us) {
  return std::make_unique<TransferStream>(format, parameters, buffer_us);
}

}  // namespace agc_bench
