// SPDX-License-Identifier: BSD-3-Clause
/* speexdsp's preprocessor as an AGC, one preprocessor per channel, as a
 * stereo user of the library has to run it; for the speed benchmark with
 * denoise off and the AGC at the plugin's target level. */
#include <speex/speex_preprocess.h>

#include <cstring>
#include <vector>

#include "contender.h"
#include "peer_streams.h"

namespace agc_bench {
namespace {

// Runs one mono preprocessor for each channel of an interleaved 16-bit stream. A block is split
// into a scratch buffer one channel at a time, processed there in place and woven back into the
// destination. The channels share the scratch buffer but no preprocessor state, so their gains
// adapt independently.
class SpeexStream final : public Stream {
 public:
  SpeexStream(const StreamFormat &format, const SpeexdspSettings &settings)
      : channels_(format.channels),
        block_frames_(format.block_frames()),
        channel_block_(block_frames_) {
    for (uint16_t c = 0; c < channels_; ++c) {
      SpeexPreprocessState *state = speex_preprocess_state_init(
          static_cast<int>(block_frames_), static_cast<int>(format.rate));
      // The ctl call takes the address of its value, so the settings are copied into locals of the
      // type each request reads: float for the AGC level, int for the others.
      int off = 0, on = 1, denoise = settings.denoise ? 1 : 0;
      float level = settings.level;
      int max_gain = settings.max_gain_db, suppress = settings.noise_suppress_db;
      speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
      speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
      speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DEREVERB, &off);
      speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_AGC, &on);
      speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
      speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, &max_gain);
      states_.push_back(state);
    }
  }
  ~SpeexStream() override {
    for (SpeexPreprocessState *state : states_) {
      speex_preprocess_state_destroy(state);
    }
  }

  // A block of another length returns before anything is written, so the destination keeps its old
  // contents. At 48 kHz with the default 10 ms blocks, 480 frames are needed.
  void process(void *source, void *destination, uint32_t frames) override {
    // The preprocessor takes whole frames of its configured size only.
    if (frames != block_frames_) return;
    const auto *in = static_cast<const int16_t *>(source);
    auto *out = static_cast<int16_t *>(destination);
    for (uint16_t c = 0; c < channels_; ++c) {
      for (uint32_t f = 0; f < frames; ++f) {
        // In stereo, frame 3 of channel 1 is read from in[3 * 2 + 1], which is sample 7.
        channel_block_[f] = in[f * channels_ + c];
      }
      speex_preprocess_run(states_[c], channel_block_.data());
      for (uint32_t f = 0; f < frames; ++f) {
        out[f * channels_ + c] = channel_block_[f];
      }
    }
  }

 private:
  uint16_t channels_;
  uint32_t block_frames_;
  // Declared after block_frames_, which sizes it in the constructor; members initialise in
  // declaration order.
  std::vector<spx_int16_t> channel_block_;
  std::vector<SpeexPreprocessState *> states_;
};

}  // namespace

std::unique_ptr<Stream> open_speexdsp(const StreamFormat &format,
                                      const SpeexdspSettings &settings) {
  return std::make_unique<SpeexStream>(format, settings);
}

namespace {

// s32 is false because process() reads and writes int16_t samples.
const ContenderRegistration registration({
    .name = "speexdsp AGC",
    .order = 40,
    .is_peer = true,
    .s32 = false,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      return open_speexdsp(format, SpeexdspSettings{});
    },
    .prepare_input = nullptr,
});

}  // namespace
}  // namespace agc_bench
