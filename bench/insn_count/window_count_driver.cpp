// SPDX-License-Identifier: BSD-3-Clause
// Runs the full chain (the processing chain the transfer runs: filter
// into the staging area, gain control) over one signal in 10 ms periods
// and marks the end of every period, for counting each window's guest
// instructions under an emulator.
//
//   window_count_driver none|chain|levelling SIGNAL RATE CHANNELS BITS
//   window_count_driver list
//
// The levelling stage is the chain with the speech-aware levelling's
// default keys.
// SIGNAL is "speech" (the side-by-side benchmark's programme) or the index
// of an onset signal, as `list` prints them.  A mark is a write of no bytes
// to descriptor -1, which the counting plugin reports with the count so
// far.  The none stage copies and marks the periods like chain but
// processes nothing: subtracting its window costs leaves the chain's.
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chain/processing_chain.h"
#include "peers/onset_signals.h"
#include "peers/test_signals.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: window_count_driver none|chain|levelling SIGNAL RATE "
               "CHANNELS 16|32\n       window_count_driver list\n");
  return 2;
}

void mark() {
  // The result is the failure the mark relies on.
  [[maybe_unused]] const ssize_t ignored = write(-1, nullptr, 0);
}

}  // namespace

int main(int argc, char **argv) {
  const auto &onsets = agc_bench::onset_signals();
  if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
    std::printf("speech\tspeech programme\n");
    for (std::size_t i = 0; i < onsets.size(); ++i) {
      std::printf("%zu\t%s\n", i, onsets[i].name);
    }
    return 0;
  }
  if (argc != 6) return usage();
  const bool levelling = std::strcmp(argv[1], "levelling") == 0;
  const bool chain = levelling || std::strcmp(argv[1], "chain") == 0;
  if (!chain && std::strcmp(argv[1], "none") != 0) return usage();
  const std::string signal = argv[2];
  const auto rate = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const auto channels =
      static_cast<uint16_t>(std::strtoul(argv[4], nullptr, 10));
  const auto bits = static_cast<uint16_t>(std::strtoul(argv[5], nullptr, 10));
  if (rate < 100 || channels == 0 || (bits != 16 && bits != 32)) {
    return usage();
  }
  const agc_bench::StreamFormat format{"", rate, channels, bits};
  std::vector<uint8_t> samples;
  if (signal == "speech") {
    samples = agc_bench::make_programme_samples(format);
  } else {
    const auto index = std::strtoul(signal.c_str(), nullptr, 10);
    if (index >= onsets.size()) return usage();
    samples = agc_bench::to_samples(onsets[index].make(rate, channels), format);
  }
  const std::size_t frame_bytes = format.frame_bytes();
  const uint32_t period_frames = format.block_frames();
  const std::size_t periods = samples.size() / frame_bytes / period_frames;

  agc::parameters parameters;
  parameters.levelling = levelling;
  agc::chain::stream_records records =
      agc::chain::new_stream_records(rate, bits, channels, parameters);
  agc::chain::staging_area staging = agc::chain::new_staging_area(records);
  std::vector<uint8_t> source(period_frames * frame_bytes);
  std::vector<uint8_t> destination(source.size());
  // A digest of the output, printed, so that no work can be dropped.
  uint32_t check = 2166136261u;
  mark();
  for (std::size_t p = 0; p < periods; ++p) {
    std::memcpy(source.data(), samples.data() + p * source.size(),
                source.size());
    if (chain) {
      agc::chain::process_window(records, staging, source.data(),
                                 destination.data(), period_frames);
    }
    const uint8_t *output = chain ? destination.data() : source.data();
    for (std::size_t i = 0; i < source.size(); ++i) {
      check = (check ^ output[i]) * 16777619u;
    }
    mark();
  }
  std::printf("frames per window: %" PRIu32 "\ncheck: %08" PRIx32 "\n",
              period_frames, check);
  agc::chain::free_staging_area(staging);
  agc::chain::free_stream_records(records);
  return 0;
}
