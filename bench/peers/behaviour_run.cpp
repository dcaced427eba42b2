// SPDX-License-Identifier: BSD-3-Clause
#include "behaviour_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace agc_bench {
namespace {

// Plays a signal through a newly opened stream and returns input and output as floats ready for
// the metrics. run_signal opens the stream and picks the sample type; process then quantises the
// signal, feeds it block by block, and scales and shifts the result. Each run has its own stream
// and buffers, which suits for_each_parallel, where several tasks run at once.
constexpr double kClipLevelDb = -1.0;  // the plugin's default

// The largest magnitude the plugin lets through at its default clip level,
// computed as it computes it, and at 32 bits one step of single precision
// more: the clipping guard works on single-precision products, and 2^31
// less 1 dB is not one of them.
int64_t clip_amplitude(uint16_t bits) {
  // At 16 bits this is 32767, and 1 dB less gives 29203 after the fraction is cut off.
  const double full = std::pow(2.0, bits) * 0.5 - 1.0;
  const int64_t clip = static_cast<int64_t>(full * std::pow(10.0, kClipLevelDb / 20.0));
  // Single-precision values between 2^30 and 2^31 lie 128 apart, and the 32-bit limit falls in
  // that range.
  return bits == 16 ? clip : clip + 128;
}

template <typename Sample>
Processed process(Stream &stream, const Signal &signal, uint16_t bits,
                  uint32_t transfer, uint32_t delay_frames) {
  const double full = bits == 16 ? 32768.0 : 2147483648.0;
  const double largest = full - 1.0;
  // The length is rounded up to whole blocks: 1000 samples in blocks of 480 become 1440, the rest
  // zeros.
  const size_t frames = (signal.samples.size() + transfer - 1) / transfer * transfer;
  std::vector<Sample> input(frames, 0);
  for (size_t i = 0; i < signal.samples.size(); ++i) {
    const double value = std::round(static_cast<double>(signal.samples[i]) * largest);
    // Samples beyond full scale, which added noise can cause, are held at the limits because
    // converting them would overflow.
    input[i] = static_cast<Sample>(std::clamp(value, -full, largest));
  }
  std::vector<Sample> output(frames, 0), block(transfer);
  for (size_t at = 0; at < frames; at += transfer) {
    // The stream gets a copy, so `input` is still intact when it is recorded below.
    std::copy_n(input.begin() + static_cast<ptrdiff_t>(at), transfer, block.begin());
    stream.process(block.data(), output.data() + at, transfer);
  }
  Processed result;
  // Only the address is kept, so the signal must outlive the result.
  result.run.signal = &signal;
  result.run.input.resize(frames);
  result.run.output.assign(frames, 0.0f);
  const int64_t clip = clip_amplitude(bits);
  for (size_t i = 0; i < frames; ++i) {
    result.run.input[i] = static_cast<float>(input[i] / full);
    // The first `delay_frames` outputs are dropped, and as many zeros remain at the end.
    if (i >= delay_frames) {
      result.run.output[i - delay_frames] = static_cast<float>(output[i] / full);
    }
    // The value is widened first because the most negative 32-bit sample has no positive
    // counterpart in 32 bits.
    if (std::llabs(static_cast<int64_t>(output[i])) > clip) ++result.above_clip;
  }
  return result;
}

}  // namespace

Processed run_signal(const Row &row, const Signal &signal, uint32_t delay_frames) {
  StreamFormat format{"behaviour", kBehaviourRate, 1, row.bits};
  format.period_frames = row.transfer_frames;
  std::unique_ptr<Stream> stream = row.open(format);
  return row.bits == 16
             ? process<int16_t>(*stream, signal, row.bits, row.transfer_frames, delay_frames)
             : process<int32_t>(*stream, signal, row.bits, row.transfer_frames, delay_frames);
}

void for_each_parallel(size_t count, const std::function<void(size_t)> &task) {
  const char *setting = std::getenv("AGC_BENCH_THREADS");
  // Text that is not a number reads as 0 and is raised to one thread.
  const size_t threads = std::clamp<size_t>(
      setting != nullptr ? std::strtoul(setting, nullptr, 10) : 4, 1, 64);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (size_t t = 0; t < std::min(threads, count); ++t) {
    workers.emplace_back([&] {
      // The shared counter hands out each index once, in no fixed order across threads, so tasks
      // must not write to the same data without a lock.
      for (size_t i = next++; i < count; i = next++) task(i);
    });
  }
  for (std::thread &worker : workers) worker.join();
}

}  // namespace agc_bench
