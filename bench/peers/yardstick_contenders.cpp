// SPDX-License-Identifier: BSD-3-Clause
/* The two yardsticks: memcpy of the block's bytes, the floor of the
 * switch-off copy, and a loop that runs nothing but the high-pass
 * recursion, the yardstick of the whole chain.  The recursion is latency
 * bound: each output here waits for the previous one through a product
 * and three sums, the shortest chain that gives the filter's bits (the
 * literal grouping's first sum adds its output to an accumulator of +0,
 * which gives it back unchanged, since it is never -0). */
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <vector>

#include "contender.h"

namespace agc_bench {
namespace {

class MemcpyStream final : public Stream {
 public:
  explicit MemcpyStream(const StreamFormat &format)
      : frame_bytes_(format.frame_bytes()) {}
  void process(void *source, void *destination, uint32_t frames) override {
    std::memcpy(destination, source, std::size_t{frames} * frame_bytes_);
  }

 private:
  uint32_t frame_bytes_;
};

struct Coefficients {
  float b0, b1, b2, a1, a2;
};

// The filter's single-precision coefficients for the benchmarked rates.
Coefficients coefficients_for(uint32_t rate) {
  const auto f = [](uint32_t bits) { return std::bit_cast<float>(bits); };
  if (rate == 16000) {
    return {f(0x3F7BC529), f(0xBFFBC529), f(0x3F7BC529), f(0xBFFBBC37),
            f(0x3F779C37)};
  }
  return {f(0x3F7E950C), f(0xBFFE950C), f(0x3F7E950C), f(0xBFFE940B),
          f(0x3F7D2C1B)};
}

// Per channel: x converted in, then the filter's grouping less its add of
// +0,  y = x2*b2 + ((x*b0 - y1*a1) + (x1*b1 - y2*a2)),
// and y stored as a float.  Nothing else: no conversion out, no history.
// The channels ride side by side in the lanes of one vector, each lane
// rounding exactly like a scalar: every frame then costs one pass along the
// dependency chain whatever the channel count, the floor of that grouping.
// Each output waits on the previous one through a product and three sums,
// so what else the loop does must stay off that chain: the frame's samples
// are loaded and converted in their lanes in one go, and its outputs
// stored in one go, never through a lane at a time (a scalar conversion
// into a lane keeps the register's old value and ties every frame to the
// last).  A looser loop would flatter the plugin.
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t Whole __attribute__((vector_size(16)));

// The frame's samples as whole numbers in their lanes, lanes from
// kChannels on left as whatever the load gives (they never reach `out`).
template <typename Sample, int kChannels>
Lanes load_frame(const Sample *in) {
#if defined(__SSE2__)
  constexpr int kBytes = kChannels * static_cast<int>(sizeof(Sample));
  __m128i read;
  if constexpr (kBytes == 8) {
    read = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in));
  } else if constexpr (kBytes == 4) {
    int32_t word;
    std::memcpy(&word, in, sizeof word);
    read = _mm_cvtsi32_si128(word);
  } else {
    static_assert(kBytes == 2);
    int16_t half;
    std::memcpy(&half, in, sizeof half);
    read = _mm_cvtsi32_si128(half);
  }
  if constexpr (sizeof(Sample) == 2)
    read = _mm_srai_epi32(_mm_unpacklo_epi16(read, read), 16);
  return (Lanes)_mm_cvtepi32_ps(read);
#else
  Whole read{};
  for (int c = 0; c < kChannels; ++c) read[c] = in[c];
  return __builtin_convertvector(read, Lanes);
#endif
}

template <typename Sample, int kChannels>
void recurse(const Sample *__restrict in, float *__restrict out,
             uint32_t frames, const Coefficients &k, Lanes (&history)[4]) {
  static_assert(kChannels <= 4);
  const Lanes b0 = Lanes{} + k.b0, b1 = Lanes{} + k.b1, b2 = Lanes{} + k.b2;
  const Lanes a1 = Lanes{} + k.a1, a2 = Lanes{} + k.a2;
  Lanes x1 = history[0], x2 = history[1], y1 = history[2], y2 = history[3];
  for (uint32_t f = 0; f < frames; ++f) {
    const Lanes x = load_frame<Sample, kChannels>(in + f * kChannels);
    const Lanes newest = x * b0 - y1 * a1;
    const Lanes older = x1 * b1 - y2 * a2;
    const Lanes y = x2 * b2 + (newest + older);
    std::memcpy(out + f * kChannels, &y, sizeof(float) * kChannels);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
  }
  history[0] = x1;
  history[1] = x2;
  history[2] = y1;
  history[3] = y2;
}

template <int kChannels>
class RecursionStream final : public Stream {
 public:
  explicit RecursionStream(const StreamFormat &format)
      : bits_(format.bits_per_sample),
        k_(coefficients_for(format.rate)),
        out_(std::size_t{format.block_frames()} * kChannels) {}
  void process(void *source, void *, uint32_t frames) override {
    if (bits_ == 16) {
      recurse<int16_t, kChannels>(static_cast<const int16_t *>(source),
                                  out_.data(), frames, k_, history_);
    } else {
      recurse<int32_t, kChannels>(static_cast<const int32_t *>(source),
                                  out_.data(), frames, k_, history_);
    }
  }

 private:
  uint16_t bits_;
  Coefficients k_;
  std::vector<float> out_;
  Lanes history_[4] = {};  // x1, x2, y1, y2
};

const ContenderRegistration memcpy_registration({
    .name = kMemcpy,
    .order = 30,
    .is_peer = false,
    .s32 = true,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      return std::make_unique<MemcpyStream>(format);
    },
    .prepare_input = nullptr,
});

const ContenderRegistration recursion_registration({
    .name = kRecursionOnly,
    .order = 10,
    .is_peer = false,
    .s32 = true,
    .open = [](const StreamFormat &format) -> std::unique_ptr<Stream> {
      if (format.channels == 1) {
        return std::make_unique<RecursionStream<1>>(format);
      }
      return std::make_unique<RecursionStream<2>>(format);
    },
    .prepare_input = nullptr,
});

}  // namespace
}  // namespace agc_bench
