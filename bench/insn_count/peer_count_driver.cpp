// SPDX-License-Identifier: BSD-3-Clause
// Runs another project's gain control over the programme the plugin's
// stages are counted on (insn_count_driver), for counting the guest
// instructions it costs under an emulator.  A plain program with no timing
// code, so that the count depends only on the binary and its input.
//
//   peer_count_driver PEER RATE CHANNELS PASSES
//
// PEER is none, which copies the periods like the others but processes
// nothing, or the name of a contender of the side-by-side benchmark built
// into this program ("speexdsp AGC", "webrtc AGC adaptive digital",
// "webrtc AGC fixed digital").  The peers take 16-bit samples in 10 ms
// periods, which is what this program hands them.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "peers/contender.h"
#include "peers/test_signals.h"

namespace agc_bench {

// The contenders linked in register themselves here.
std::vector<Contender> &contenders() {
  static std::vector<Contender> registered;
  return registered;
}

}  // namespace agc_bench

namespace {

const agc_bench::Contender *find_contender(const char *name) {
  for (const agc_bench::Contender &contender : agc_bench::contenders()) {
    if (std::strcmp(contender.name, name) == 0) return &contender;
  }
  return nullptr;
}

int usage() {
  std::fprintf(stderr, "usage: peer_count_driver none|PEER RATE CHANNELS PASSES\n"
                       "peers built in:");
  for (const agc_bench::Contender &contender : agc_bench::contenders()) {
    std::fprintf(stderr, " \"%s\"", contender.name);
  }
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) return usage();
  const bool copy_only = std::strcmp(argv[1], "none") == 0;
  const agc_bench::Contender *peer = copy_only ? nullptr : find_contender(argv[1]);
  const auto rate = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto channels =
      static_cast<uint16_t>(std::strtoul(argv[3], nullptr, 10));
  const auto passes = std::strtoul(argv[4], nullptr, 10);
  if ((!copy_only && peer == nullptr) || rate < 100 || channels == 0) {
    return usage();
  }

  const agc_bench::StreamFormat format{"", rate, channels, 16};
  const std::vector<uint8_t> programme =
      agc_bench::make_programme_samples(format);
  const std::size_t frame_bytes = format.frame_bytes();
  const std::size_t programme_frames = programme.size() / frame_bytes;
  const uint32_t period_frames = format.block_frames();
  std::unique_ptr<agc_bench::Stream> stream =
      peer != nullptr ? peer->open(format) : nullptr;

  std::vector<uint8_t> source(period_frames * frame_bytes);
  std::vector<uint8_t> destination(source.size());
  // A digest of every output period, so that no work can be dropped; the
  // none stage hashes its copies too, so this cost is subtracted as well.
  uint32_t check = 2166136261u;
  for (unsigned long pass = 0; pass < passes; ++pass) {
    // Whole periods only: the peers take nothing else.
    for (std::size_t first = 0; first + period_frames <= programme_frames;
         first += period_frames) {
      std::memcpy(source.data(), programme.data() + first * frame_bytes,
                  source.size());
      if (stream != nullptr) {
        stream->process(source.data(), destination.data(), period_frames);
      } else {
        std::memcpy(destination.data(), source.data(), source.size());
      }
      for (uint8_t byte : destination) check = (check ^ byte) * 16777619u;
    }
  }

  std::printf("frames per pass: %zu\ncheck: %08" PRIx32 "\n",
              programme_frames / period_frames * period_frames, check);
  return 0;
}
