// SPDX-License-Identifier: BSD-3-Clause
/* The side-by-side benchmark: every contender on the same programme, in
 * 10 ms blocks, for each stream format; then tables of the medians. */
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "contender.h"
#include "test_signals.h"
#include "worst_windows.h"

namespace agc_bench {

namespace {

// Registers one benchmark per format and contender that fit together, runs them, and prints ratio
// tables from the results. run_contender leaves the frame count of a pass in a shared map, and
// TableReporter divides the run times by it, so the benchmark name must be built the same way at
// registration, in reporting and in lookup. Registration comes first, then the run, then the
// tables, which read only what the reporter kept. The benchmarks capture references into this
// array, which lives as long as the program.
const StreamFormat kFormats[] = {
    {"48 kHz stereo S16", 48000, 2, 16},
    {"16 kHz mono S16", 16000, 1, 16},
    {"48 kHz stereo S32", 48000, 2, 32},
    {"16 kHz mono S32", 16000, 1, 32},
    // Periods of several windows, as aplay and most clients use; only the
    // plugin's rows and the yardsticks, since the peers take 10 ms blocks.
    {"48 kHz stereo S16, 1024-frame periods", 48000, 2, 16, 1024},
    {"48 kHz stereo S16, 6000-frame periods", 48000, 2, 16, 6000},
    {"16 kHz mono S16, 1024-frame periods", 16000, 1, 16, 1024},
    {"16 kHz mono S16, 6000-frame periods", 16000, 1, 16, 6000},
    {"48 kHz stereo S32, 1024-frame periods", 48000, 2, 32, 1024},
};

// Forms the key shared by the frame map and the reporter, for example "48 kHz stereo S16/memcpy".
// TableReporter::find builds the same string by hand, so a change of separator has to be made in
// both places.
std::string benchmark_name(const StreamFormat &format,
                           const Contender &contender) {
  return std::string(format.name) + "/" + contender.name;
}

struct Measured {
  double ns_per_frame = 0.0;
};

// Benchmark name -> frames in one iteration (one pass of the programme).
std::map<std::string, double> &frames_per_iteration() {
  // run_contender writes this map and TableReporter reads it. The library may call a benchmark
  // several times, and each call stores the same count under the same name.
  static std::map<std::string, double> frames;
  return frames;
}

// Input, buffers and stream are set up before the timed loop, so their cost stays out of the
// result. The stream is opened once per call, so its state carries over from one pass of the
// programme to the next.
void run_contender(benchmark::State &state, const StreamFormat &format,
                   const Contender &contender) {
  std::vector<uint8_t> input = make_programme_samples(format);
  if (contender.prepare_input != nullptr) {
    contender.prepare_input(format, input);
  }
  const uint32_t frame_bytes = format.frame_bytes();
  // Counted after prepare_input, which receives the vector by reference and may change its length.
  const uint32_t frames = static_cast<uint32_t>(input.size() / frame_bytes);
  const uint32_t block = format.block_frames();
  std::vector<uint8_t> source(input.size());
  std::vector<uint8_t> destination(input.size());
  std::unique_ptr<Stream> stream = contender.open(format);
  for (auto _ : state) {
    // The plugin filters its source in place: every pass starts from the
    // programme again, off the clock.
    state.PauseTiming();
    std::memcpy(source.data(), input.data(), input.size());
    state.ResumeTiming();
    // Only whole blocks are processed: with 1000 frames and blocks of 480, the loop runs at 0 and
    // 480 and leaves the last 40 frames out.
    for (uint32_t at = 0; at + block <= frames; at += block) {
      stream->process(source.data() + std::size_t{at} * frame_bytes,
                      destination.data() + std::size_t{at} * frame_bytes,
                      block);
    }
    // Nothing reads the destination, so this makes the compiler treat the written samples as used
    // and keep the work.
    benchmark::ClobberMemory();
  }
  // The integer division drops the same tail as the loop above, 1000 / 480 * 480 = 960, so time
  // per frame is divided by the frames really processed.
  const uint32_t timed_frames = frames / block * block;
  frames_per_iteration()[benchmark_name(format, contender)] = timed_frames;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          timed_frames);
}

// Keeps the median of every benchmark (or its only run) for the tables.
class TableReporter final : public benchmark::ConsoleReporter {
 public:
  // Keeps one figure per name whether the library reports single runs, aggregates or both: the
  // first plain run stands in until a median arrives and replaces it. The runs then go on to the
  // console reporter unchanged.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      const std::string name = run.run_name.function_name;
      const bool median = run.aggregate_name == "median";
      // Mean, deviation and other aggregates would otherwise be taken for a run's time.
      if (!median && run.run_type == Run::RT_Aggregate) continue;
      if (!median && medians_.count(name) != 0) continue;
      auto frames = frames_per_iteration().find(name);
      // Benchmarks that run_contender did not time have no frame count here and stay out of these
      // tables.
      if (frames == frames_per_iteration().end()) continue;
      // The adjusted time is per iteration in the run's own unit. The multipliers are units per
      // second, so 2 microseconds become 2 * 1e9 / 1e6 = 2000 ns, which is then divided by the
      // frames of one pass.
      const double ns = run.GetAdjustedRealTime() *
                        benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                        benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (median || !saw_median_.count(name)) {
        medians_[name].ns_per_frame = ns / frames->second;
      }
      if (median) saw_median_[name] = true;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Returns null for a row that was not run, such as a peer at a longer period or one left out by
  // a command line filter; callers skip it or print "not measured".
  const Measured *find(const StreamFormat &format, const char *row) const {
    auto it = medians_.find(std::string(format.name) + "/" + row);
    return it == medians_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Measured> medians_;
  std::map<std::string, bool> saw_median_;
};

// The pointers refer to elements of the registry's vector, so nothing may register after this call
// while they are in use. Contenders with equal order come out in no guaranteed sequence.
std::vector<const Contender *> sorted_contenders() {
  std::vector<const Contender *> sorted;
  for (const Contender &c : contenders()) sorted.push_back(&c);
  std::sort(sorted.begin(), sorted.end(),
            [](const Contender *a, const Contender *b) {
              return a->order < b->order;
            });
  return sorted;
}

// One ratio of the targets' list, with its target when it has one
// (`most` > 0) and whether this run meets it.
void print_ratio_line(const std::string &what, const Measured *numerator,
                      const Measured *denominator, double most) {
  // Either side can be absent, depending on which contenders the build registered and which
  // benchmarks were selected.
  if (numerator == nullptr || denominator == nullptr) {
    std::printf("  %-76s  not measured\n", what.c_str());
    return;
  }
  const double ratio = numerator->ns_per_frame / denominator->ns_per_frame;
  std::printf("  %-76s %6.2f", what.c_str(), ratio);
  if (most > 0) {
    std::printf("   (target <= %.2f) %s", most,
                ratio <= most ? "met" : "not met");
  }
  std::printf("\n");
}

void print_speed_tables(const TableReporter &reporter) {
  std::printf("\nTime per frame (one sample of every channel), medians of "
              "this run, 10 ms blocks unless the heading says otherwise\n");
  for (const StreamFormat &format : kFormats) {
    const Measured *chain = reporter.find(format, kPluginChain);
    const Measured *recursion = reporter.find(format, kRecursionOnly);
    std::printf("\n%s\n", format.name);
    std::printf("  %-30s %9s %12s %12s %14s\n", "", "ns/frame", "x realtime",
                "/ recursion", "peer / plugin");
    for (const Contender *c : sorted_contenders()) {
      const Measured *m = reporter.find(format, c->name);
      if (m == nullptr) continue;
      // Seconds of audio handled per second of computing: 10 ns per frame at 48000 Hz gives 1e9 /
      // 480000, about 2083 times real time.
      const double realtime = 1e9 / (format.rate * m->ns_per_frame);
      std::printf("  %-30s %9.2f %11.0fx", c->name, m->ns_per_frame, realtime);
      if (recursion != nullptr) {
        std::printf(" %12.2f", m->ns_per_frame / recursion->ns_per_frame);
      } else {
        std::printf(" %12s", "-");
      }
      if (c->is_peer && chain != nullptr) {
        std::printf(" %14.1f", m->ns_per_frame / chain->ns_per_frame);
      }
      std::printf("\n");
    }
  }

  std::printf("\nTargets\n");
  for (const StreamFormat &format : kFormats) {
    // 10 ms blocks and 1024-frame periods have a target; longer periods
    // are shown beside them.
    const bool targeted =
        format.period_frames == 0 || format.period_frames == 1024;
    // A limit of 0 makes print_ratio_line show the ratio without a verdict, which is how the
    // 6000-frame periods appear.
    print_ratio_line(std::string("full chain / recursion-only, ") + format.name,
                     reporter.find(format, kPluginChain),
                     reporter.find(format, kRecursionOnly),
                     targeted ? 1.5 : 0.0);
  }
  for (const StreamFormat &format : kFormats) {
    print_ratio_line(
        std::string("full chain, levelling / full chain, ") + format.name,
        reporter.find(format, kPluginLevelling),
        reporter.find(format, kPluginChain), 1.15);
  }
  for (const StreamFormat &format : kFormats) {
    if (format.period_frames != 0) continue;
    print_ratio_line(std::string("switch-off copy / memcpy, ") + format.name,
                     reporter.find(format, kSwitchOffCopy),
                     reporter.find(format, kMemcpy), 1.5);
  }
}

void print_memory_table() {
  std::printf("\nMemory\n");
  for (const MemoryFact &fact : memory_facts()) {
    std::printf("  %-58s %s\n", fact.label, fact.measure().c_str());
  }
  const char *plugin = AGC_BENCH_STRIPPED_PLUGIN;
  struct stat info {};
  // An empty path or a file that cannot be examined gives the "not built" line instead of a size.
  if (plugin[0] != '\0' && stat(plugin, &info) == 0) {
    std::printf("  %-58s %lld bytes\n", "shared object, stripped",
                static_cast<long long>(info.st_size));
  } else {
    std::printf("  %-58s not built\n", "shared object, stripped");
  }
}

// Returns the text after the first colon of the first line that starts with the key, without
// leading blanks: "model name : X" gives "X". A file that cannot be opened, or has no such line,
// gives "unknown".
std::string first_line_with(const char *path, const char *key) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    // Searching backwards from position 0 can only match at the start of the line, so a key
    // further in does not count.
    if (line.rfind(key, 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        return value;
      }
    }
  }
  return "unknown";
}

void print_machine() {
  utsname name{};
  uname(&name);
  char date[32];
  const std::time_t now = std::time(nullptr);
  // The date is in UTC, so it can differ from the local one around midnight.
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
  std::printf("\nMeasured %s on %s, %s %s\n", date,
              first_line_with("/proc/cpuinfo", "model name").c_str(),
              name.sysname, name.machine);
}

}  // namespace
}  // namespace agc_bench

int main(int argc, char **argv) {
  using namespace agc_bench;
  // Medians of several repetitions unless the command line says otherwise.
  std::vector<char *> args(argv, argv + argc);
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  static char min_time[] = "--benchmark_min_time=0.2";
  // The defaults go right after the program name and before the user's arguments, so a flag
  // repeated on the command line is parsed later and wins.
  args.insert(args.begin() + 1, {repetitions, aggregates, min_time});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  // Initialize has removed the flags it knows and lowered the count; anything left is an unknown
  // argument and ends the program before any measuring.
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  for (const StreamFormat &format : kFormats) {
    for (const Contender *contender : sorted_contenders()) {
      if (format.bits_per_sample == 32 && !contender->s32) continue;
      // Peers run only in the formats without a longer period, so their rows are absent from the
      // other tables.
      if (format.period_frames != 0 && contender->is_peer) continue;
      benchmark::RegisterBenchmark(
          benchmark_name(format, *contender).c_str(),
          [&format, contender](benchmark::State &state) {
            // The contender pointer is captured by value, since the loop variable is gone by the
            // time the benchmark runs; it points into the registry, which must not grow until
            // then.
            run_contender(state, format, *contender);
          })
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
  }
  for (const StreamFormat &format : kFormats) {
    if (format.period_frames == 0) register_worst_window_benchmarks(format);
  }
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_speed_tables(reporter);
  print_worst_window_tables();
  print_memory_table();
  print_machine();
  benchmark::Shutdown();
  return 0;
}
