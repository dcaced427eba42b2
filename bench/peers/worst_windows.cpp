// SPDX-License-Identifier: BSD-3-Clause
#include "worst_windows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "contender.h"
#include "onset_signals.h"

namespace agc_bench {
namespace {

// Times single windows of the plugin chains and reports how far the costliest one lies above a
// typical one. Registration creates one benchmark per format, chain and signal; when the library
// runs them, each stores its window times in a process-wide map, and the printing function reads
// that map back through the same key. The order is therefore register, run, print. Formats are
// kept by address, so they must outlive all three steps.
constexpr const char *kSpeech = "speech programme";
constexpr const char *kClicks = "silence with clicks";

// Passes over each signal; every window keeps its fastest pass, so that an
// interrupt landing in one pass does not make a window look costly.
constexpr int kPasses = 25;

// The infinities let the first measurement win every std::min without a special case for the first
// pass.
struct WindowTimes {
  std::vector<double> best_ns;  // per window, fastest pass
  double frames_per_window = 0.0;
  double signal_ns_per_frame = std::numeric_limits<double>::infinity();
};

// "format/chain/signal" -> the times of its windows.
std::map<std::string, WindowTimes> &window_times() {
  // Inserting into a std::map leaves references to other entries valid, so time_windows can hold
  // on to its entry.
  static std::map<std::string, WindowTimes> times;
  return times;
}

std::vector<const StreamFormat *> &formats() {
  static std::vector<const StreamFormat *> list;
  return list;
}

// The two chains whose windows are timed: the default keys', and the
// speech-aware levelling's.
constexpr const char *kChains[] = {kPluginChain, kPluginLevelling};

// The worst window may cost this many typical windows.
constexpr double kMostOverTypical = 2.0;

// The name is looked up when a benchmark runs, not when it is registered; a chain that is absent
// ends the program, since there would be nothing to time.
const Contender &find_contender(const char *name) {
  for (const Contender &c : contenders()) {
    if (std::strcmp(c.name, name) == 0) return c;
  }
  std::fprintf(stderr, "%s is not linked in\n", name);
  std::exit(1);
}

// Writer and reader both build their keys here; a key spelled differently on one side would make
// its row vanish from the tables.
std::string window_key(const StreamFormat &format, const char *chain,
                       const std::string &signal) {
  return std::string(format.name) + "/" + chain + "/" + signal;
}

void time_windows(benchmark::State &state, const StreamFormat &format,
                  const Contender &chain, const std::vector<uint8_t> &input,
                  const std::string &key) {
  const uint32_t frame_bytes = format.frame_bytes();
  const uint32_t block = format.block_frames();
  const auto frames = static_cast<uint32_t>(input.size() / frame_bytes);
  // Integer division drops a trailing partial window: 1000 frames in blocks of 480 give 2 windows,
  // and the last 40 frames are not timed.
  const uint32_t windows = frames / block;
  WindowTimes &times = window_times()[key];
  // Only newly added elements become infinity, so minima already stored under this key survive
  // another run and can only fall.
  times.best_ns.resize(windows, std::numeric_limits<double>::infinity());
  times.frames_per_window = block;
  std::vector<uint8_t> source(input.size()), destination(input.size());
  for (auto _ : state) {
    // Every pass starts a fresh stream, so each sees the same windows.
    std::unique_ptr<Stream> stream = chain.open(format);
    // process takes a non-const source and may change it, so the input is restored for every pass,
    // outside the timed span.
    std::memcpy(source.data(), input.data(), input.size());
    double total_ns = 0.0;
    for (uint32_t w = 0; w < windows; ++w) {
      // Widening w first keeps the whole product in size_t instead of 32 bits.
      const std::size_t offset = std::size_t{w} * block * frame_bytes;
      const auto start = std::chrono::steady_clock::now();
      stream->process(source.data() + offset, destination.data() + offset,
                      block);
      const auto end = std::chrono::steady_clock::now();
      const double ns =
          std::chrono::duration<double, std::nano>(end - start).count();
      times.best_ns[w] = std::min(times.best_ns[w], ns);
      total_ns += ns;
    }
    benchmark::ClobberMemory();
    // The library is given the summed window times in seconds, which leaves out opening the stream
    // and copying the input.
    state.SetIterationTime(total_ns * 1e-9);
    // This is the fastest whole pass, while best_ns may take each window from a different pass;
    // the mean of best_ns can thus be lower than this figure.
    times.signal_ns_per_frame = std::min(
        times.signal_ns_per_frame, total_ns / (double{1} * windows * block));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * windows *
                          block);
}

// A null make selects the speech programme, which is built from the format alone.
void register_signal(const StreamFormat &format, const char *chain,
                     const char *name,
                     std::vector<float> (*make)(uint32_t, uint16_t)) {
  const std::string key = window_key(format, chain, name);
  // The fixed iteration count replaces the library's own choice, so every window gets the same
  // number of chances at its minimum.
  benchmark::RegisterBenchmark(
      ("windows/" + key).c_str(),
      [&format, chain, key, make](benchmark::State &state) {
        // The signal is generated inside the callback, so a benchmark that is filtered out costs
        // no generation time or memory.
        const std::vector<uint8_t> input =
            make == nullptr ? make_programme_samples(format)
                            : to_samples(make(format.rate, format.channels),
                                         format);
        time_windows(state, format, find_contender(chain), input, key);
      })
      ->Unit(benchmark::kMicrosecond)
      ->UseManualTime()
      ->Iterations(kPasses)
      ->Repetitions(1);
}

// Taken by value because sorting the caller's vector would destroy its time order, from which the
// table derives each window's position. For an even count this is the upper middle value: 1, 2, 3,
// 4 gives 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

void register_worst_window_benchmarks(const StreamFormat &format) {
  formats().push_back(&format);
  for (const char *chain : kChains) {
    register_signal(format, chain, kSpeech, nullptr);
    for (const OnsetSignal &signal : onset_signals()) {
      register_signal(format, chain, signal.name, signal.make);
    }
    register_signal(format, chain, kClicks, make_silence_with_clicks);
  }
}

void print_worst_window_tables() {
  std::printf("\nCostliest 10 ms window of the plugin's full chain, each "
              "window the fastest of %d passes\n", kPasses);
  // These must be the names used at registration, because they form the last part of each key.
  std::vector<std::string> names = {kSpeech};
  for (const OnsetSignal &signal : onset_signals()) names.push_back(signal.name);
  names.push_back(kClicks);
  for (const char *chain : kChains) {
    for (const StreamFormat *format : formats()) {
      // find, unlike operator[], adds no empty entry for a benchmark that did not run. Without the
      // speech times there is no typical window, so the whole table is skipped.
      const auto speech = window_times().find(window_key(*format, chain, kSpeech));
      if (speech == window_times().end()) continue;
      const double typical =
          median(speech->second.best_ns) / speech->second.frames_per_window;
      std::printf("\n%s, %s: typical window (median of the speech "
                  "programme's) %.2f ns/frame\n", chain, format->name, typical);
      std::printf("  %-26s %14s %14s %9s %16s\n", "", "signal ns/frame",
                  "worst ns/frame", "at s", "worst / typical");
      double worst_onset = 0.0;
      std::string worst_onset_name;
      for (const std::string &name : names) {
        const auto found = window_times().find(window_key(*format, chain, name));
        if (found == window_times().end()) continue;
        const WindowTimes &times = found->second;
        const auto worst =
            std::max_element(times.best_ns.begin(), times.best_ns.end());
        const double worst_per_frame = *worst / times.frames_per_window;
        // The window's index times its length gives its start in seconds: window 150 of 480 frames
        // at 48000 Hz starts at 1.50 s.
        const double at = static_cast<double>(worst - times.best_ns.begin()) *
                          times.frames_per_window / format->rate;
        // Both sides are in ns per frame: 18 against a typical 10 gives 1.80, within the limit,
        // and a ratio of exactly 2 still passes.
        const double ratio = worst_per_frame / typical;
        std::printf("  %-26s %14.2f %14.2f %9.2f %16.2f%s\n", name.c_str(),
                    times.signal_ns_per_frame, worst_per_frame, at, ratio,
                    ratio <= kMostOverTypical ? "" : "  over");
        // The speech programme is the baseline and the clicks have a target of their own, so
        // neither counts toward the onset summary. The comparison is by content, since name is a
        // std::string.
        if (name != kSpeech && name != kClicks && ratio > worst_onset) {
          worst_onset = ratio;
          worst_onset_name = name;
        }
      }
      std::printf("  costliest onset window / typical: %.2f (%s), target <= "
                  "%.0f: %s\n", worst_onset, worst_onset_name.c_str(),
                  kMostOverTypical,
                  worst_onset <= kMostOverTypical ? "met" : "not met");
    }
  }
  std::printf("  (target: worst / typical <= %.0f, \"over\" where not met; "
              "silence with clicks no dearer per frame than the speech "
              "programme)\n", kMostOverTypical);
}

}  // namespace agc_bench
