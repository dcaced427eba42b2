// SPDX-License-Identifier: BSD-3-Clause
// Runs one processing stage over a generated programme, for counting the
// guest instructions it costs under an emulator.  A plain program with no
// timing code, so that the count depends only on the binary and its input.
//
//   insn_count_driver STAGE RATE CHANNELS BITS PASSES
//
// STAGE is none, filter, agc, chain (filter then gain control through the
// modules' exported functions), processing (the processing chain with the
// default keys, window by window as the transfer hands it a block),
// levelling (the same with the speech-aware levelling's default keys) or
// transfer (the processing chain keeping the default rewind history of a
// 100 ms ring buffer, all the plugin's transfer runs but alsa-lib's
// calls).  The programme is generated once, then processed
// PASSES times in 10 ms periods, continuing the same filter and gain state.
// Counting two pass counts and subtracting removes start-up and generation;
// subtracting the none stage, which copies the periods like the others but
// processes nothing, removes the driver's own work per frame.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "agc/agc.h"
#include "agc/agc_parameters.h"
#include "chain/processing_chain.h"
#include "chain/rewind_history.h"
#include "filter/filter.h"
#include "peers/test_signals.h"

namespace {

enum class Stage { none, filter, agc, chain, processing, levelling, transfer };

bool parse_stage(const char *name, Stage &stage) {
  static constexpr struct {
    const char *name;
    Stage stage;
  } stages[] = {{"none", Stage::none},
                {"filter", Stage::filter},
                {"agc", Stage::agc},
                {"chain", Stage::chain},
                {"processing", Stage::processing},
                {"levelling", Stage::levelling},
                {"transfer", Stage::transfer}};
  for (const auto &entry : stages) {
    if (std::strcmp(name, entry.name) == 0) {
      stage = entry.stage;
      return true;
    }
  }
  return false;
}

int usage() {
  std::fprintf(stderr,
               "usage: insn_count_driver "
               "none|filter|agc|chain|processing|levelling|transfer RATE "
               "CHANNELS 16|32 PASSES\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  Stage stage;
  if (argc != 6 || !parse_stage(argv[1], stage)) return usage();
  const auto rate = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto channels =
      static_cast<uint16_t>(std::strtoul(argv[3], nullptr, 10));
  const auto bits = static_cast<uint16_t>(std::strtoul(argv[4], nullptr, 10));
  const auto passes = std::strtoul(argv[5], nullptr, 10);
  if (rate < 100 || channels == 0 || (bits != 16 && bits != 32)) {
    return usage();
  }

  const agc_bench::StreamFormat format{"", rate, channels, bits};
  const std::vector<uint8_t> programme =
      agc_bench::make_programme_samples(format);
  const std::size_t frame_bytes = std::size_t{channels} * (bits / 8);
  const std::size_t programme_frames = programme.size() / frame_bytes;
  const uint32_t period_frames = rate / 100;

  // The parameters stream initialisation uses.
  pcm_settings *settings = agc_new_pcm_settings(rate, bits, channels);
  agc_user_input *params = agc::new_user_input(agc::parameters{}, *settings);
  agc_state *state = agc_new_agc_state(rate);
  filter_state *filter = filter_new_filter_state(channels, rate);

  // The processing chain's records: the levelling's keys for that stage,
  // the default ones otherwise.
  agc::parameters chain_parameters;
  chain_parameters.levelling = stage == Stage::levelling;
  agc::chain::stream_records records =
      agc::chain::new_stream_records(rate, bits, channels, chain_parameters);
  agc::chain::staging_area staging = agc::chain::new_staging_area(records);
  agc::chain::rewind_history *history =
      stage == Stage::transfer
          ? agc::chain::new_rewind_history(records, agc::chain::kRewindWindows,
                                           uint64_t{period_frames} * 10, false)
          : nullptr;
  const bool processing = stage == Stage::processing ||
                          stage == Stage::levelling || stage == Stage::transfer;

  std::vector<uint8_t> source(period_frames * frame_bytes);
  std::vector<uint8_t> destination(source.size());
  // A digest of every output period, so that two builds that print the same
  // check produced the same output bits (and no work can be dropped).  The
  // none stage hashes its copies too, so this cost is subtracted as well.
  uint32_t check = 2166136261u;
  const bool gain = stage == Stage::agc || stage == Stage::chain || processing;
  uint64_t stream_position = 0;
  for (unsigned long pass = 0; pass < passes; ++pass) {
    for (std::size_t first = 0; first < programme_frames;
         first += period_frames) {
      const auto frames = static_cast<uint32_t>(
          std::min<std::size_t>(period_frames, programme_frames - first));
      std::memcpy(source.data(), programme.data() + first * frame_bytes,
                  frames * frame_bytes);
      if (stage == Stage::filter || stage == Stage::chain) {
        filter_add_IIR_filter(source.data(), filter, frames, channels, bits);
      }
      if (history != nullptr) {
        // Each block where it follows the last in the ring, as a client
        // writes them.
        agc::chain::start_block(records, staging, history, stream_position,
                                frames, agc::chain::stream_positions{});
        stream_position += frames;
        agc::chain::process_window(records, staging, history, source.data(),
                                   destination.data(), frames);
      } else if (processing) {
        agc::chain::process_window(records, staging, source.data(),
                                   destination.data(), frames);
      } else if (gain) {
        set_automatic_gain(source.data(), destination.data(), frames, params,
                           state, settings);
      }
      const uint8_t *output = gain ? destination.data() : source.data();
      for (std::size_t i = 0; i < frames * frame_bytes; ++i) {
        check = (check ^ output[i]) * 16777619u;
      }
    }
  }

  std::printf("frames per pass: %zu\ncheck: %08" PRIx32 "\n", programme_frames,
              check);

  agc::chain::free_rewind_history(history);
  agc::chain::free_staging_area(staging);
  agc::chain::free_stream_records(records);
  filter_free_filter_state(filter);
  agc_free_agc_state(state);
  agc_free_agc_user_input(params);
  agc_free_pcm_settings(settings);
  return 0;
}
