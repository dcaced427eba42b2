// SPDX-License-Identifier: BSD-3-Clause
/* The webrtc audio processing module with only its gain control switched
 * on, in adaptive digital or in fixed digital mode; for the speed benchmark
 * in both, target -12 dBFS. */
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "contender.h"
#include "peer_streams.h"

namespace agc_bench {
namespace {

// Runs one webrtc AudioProcessing instance behind the benchmark's Stream interface. The
// constructor sets up gain control and fixes the block size; each process call then copies a block
// into the frame member, lets the module work on it in place and copies the result out. Blocks go
// in as raw bytes and the module's frame buffer holds 16-bit samples, which is why both
// registrations set s32 to false. Both open their streams through open_webrtc and differ only in
// the adaptive flag.
class WebrtcStream final : public Stream {
 public:
  WebrtcStream(const StreamFormat &format, const WebrtcSettings &settings)
      : block_frames_(format.block_frames()),
        block_bytes_(format.block_frames() * format.frame_bytes()) {
    // Options have to be in the config before Create reads it; Set takes ownership of the option
    // object.
    webrtc::Config config;
    // The experimental AGC would take over the adaptive modes.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    apm_.reset(webrtc::AudioProcessing::Create(config));
    // Owned by the module, so it is used here and never deleted.
    webrtc::GainControl *agc = apm_->gain_control();
    agc->set_mode(settings.adaptive ? webrtc::GainControl::kAdaptiveDigital
                                    : webrtc::GainControl::kFixedDigital);
    agc->set_target_level_dbfs(settings.target_level_dbfs);
    agc->set_compression_gain_db(settings.compression_gain_db);
    agc->Enable(true);
    frame_.sample_rate_hz_ = static_cast<int>(format.rate);
    frame_.num_channels_ = format.channels;
    frame_.samples_per_channel_ = block_frames_;
  }

  // With any other frame count, destination is left untouched.
  void process(void *source, void *destination, uint32_t frames) override {
    // The module takes 10 ms frames only.
    if (frames != block_frames_) return;
    std::memcpy(frame_.data_, source, block_bytes_);
    frame_.samples_per_channel_ = block_frames_;
    // Aborting keeps a failed call from being timed as if the gain control had run.
    if (apm_->ProcessStream(&frame_) != webrtc::AudioProcessing::kNoError) {
      std::fprintf(stderr, "webrtc ProcessStream failed\n");
      std::abort();
    }
    std::memcpy(destination, frame_.data_, block_bytes_);
  }

 private:
  uint32_t block_frames_;
  std::size_t block_bytes_;
  std::unique_ptr<webrtc::AudioProcessing> apm_;
  webrtc::AudioFrame frame_;
};

}  // namespace

std::unique_ptr<Stream> open_webrtc(const StreamFormat &format,
                                    const WebrtcSettings &settings) {
  return std::make_unique<WebrtcStream>(format, settings);
}

namespace {

const ContenderRegistration adaptive({
    .name = "webrtc AGC adaptive digital",
    .order = 50,
    .is_peer = true,
    .s32 = false,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      return open_webrtc(format, WebrtcSettings{});
    },
    .prepare_input = nullptr,
});

const ContenderRegistration fixed({
    .name = "webrtc AGC fixed digital",
    .order = 51,
    .is_peer = true,
    .s32 = false,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      // Fields not named here keep the defaults that WebrtcSettings{} gives the adaptive entry.
      return open_webrtc(format, WebrtcSettings{.adaptive = false});
    },
    .prepare_input = nullptr,
});

}  // namespace
}  // namespace agc_bench
