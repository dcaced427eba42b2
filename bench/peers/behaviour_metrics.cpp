// SPDX-License-Identifier: BSD-3-Clause
#include "behaviour_metrics.h"

#include <algorithm>
#include <cmath>

namespace agc_bench {
namespace {

// Turns one run into figures by comparing the energy of its input and output over the same 10 ms
// windows, using the window kinds and clean energies that the signal carries. Most figures rest on
// window_energy and window_count; settling_seconds works from running sums instead, so that it can
// slide by single milliseconds. The gain figures pair input and output at the same index, so they
// need an output already moved earlier by its delay, which delay_frames finds from an output that
// has not been moved. No state is kept between calls.
constexpr double kSettledWithinDb = 3.0;
constexpr uint32_t kSettleBlockWindows = 10;    // 100 ms
constexpr uint32_t kSettledSpanWindows = 100;   // the last second
// Pumping is taken over 50 ms: shorter spans would count as gain the way a
// peer's overlapping frequency-domain frames smear a window into the next.
constexpr uint32_t kPumpingBlockWindows = 5;
constexpr double kDelaySearchSeconds = 4.0;
constexpr int32_t kLongestDelayFrames = 960;    // 20 ms
constexpr double kSilenceDb = -200.0;           // for a window of zeros
constexpr double kSpeechBeforePauseSeconds = 3.0;

double to_db(double energy_ratio) {
  // The logarithm of zero would be minus infinity and spoil sums and means, so zero energy gets a
  // finite floor. The factor is 10 because these are energies: a ratio of 0.5 gives -3.01 dB.
  return energy_ratio > 0.0 ? 10.0 * std::log10(energy_ratio) : kSilenceDb;
}

double window_energy(const std::vector<float> &samples, size_t window) {
  double energy = 0.0;
  const size_t first = window * kWindowFrames;
  // The size check lets a window that runs past the end count only the samples it has.
  for (size_t i = first; i < first + kWindowFrames && i < samples.size(); ++i) {
    energy += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
  }
  return energy;
}

size_t window_count(const Run &run) {
  // A partial window at the end of the output is left out, and so are output windows that the
  // signal's mask does not reach.
  return std::min(run.signal->windows.size(), run.output.size() / kWindowFrames);
}

// There are 100 windows to the second, so 3.0 s is window 300; fractions are cut off.
size_t window_at(double seconds) { return static_cast<size_t>(seconds * 100.0); }

// Output over input energy of the windows of `kind` in [first, end).
double gain_db(const Run &run, WindowKind kind, size_t first, size_t end,
               size_t *counted = nullptr) {
  // Energies are summed before dividing, so loud windows weigh more than quiet ones. A mean of the
  // windows' decibels would give a different figure.
  double in = 0.0, out = 0.0;
  size_t count = 0;
  for (size_t w = first; w < end; ++w) {
    if (run.signal->windows[w] != kind) continue;
    in += window_energy(run.input, w);
    out += window_energy(run.output, w);
    ++count;
  }
  if (counted != nullptr) *counted = count;
  // No matching window and a silent input both give 0 dB, which also means unchanged gain; a
  // caller that must tell them apart passes `counted`.
  return in > 0.0 ? to_db(out / in) : 0.0;
}

}  // namespace

double active_level_db(const Run &run, double from_seconds) {
  double energy = 0.0;
  size_t count = 0;
  for (size_t w = window_at(from_seconds); w < window_count(run); ++w) {
    if (run.signal->windows[w] != WindowKind::kActive) continue;
    const double in = window_energy(run.input, w);
    // The clean energy is scaled by the window's gain. With clean energy 2, input 4 including
    // noise and output 16, the gain is 4 and the window adds 8, not 16.
    if (in > 0.0) energy += run.signal->clean_energy[w] * window_energy(run.output, w) / in;
    ++count;
  }
  // Dividing by the number of samples makes the energy a mean square, whose decibels are the RMS
  // level. Without active windows the result is the silence floor.
  return count == 0 ? kSilenceDb : to_db(energy / static_cast<double>(count * kWindowFrames));
}

double gain_modulation_db(const Run &run, double from_seconds) {
  std::vector<double> gains;
  // The blocks do not overlap, and fewer than five windows left at the end are ignored.
  for (size_t w = window_at(from_seconds); w + kPumpingBlockWindows <= window_count(run);
       w += kPumpingBlockWindows) {
    double in = 0.0, out = 0.0;
    bool active = true;
    for (size_t v = w; active && v < w + kPumpingBlockWindows; ++v) {
      // One window that is not active rules out the whole block, so the edges of speech do not
      // pass for gain changes.
      active = run.signal->windows[v] == WindowKind::kActive;
      in += window_energy(run.input, v);
      out += window_energy(run.output, v);
    }
    if (active && in > 0.0) gains.push_back(to_db(out / in));
  }
  if (gains.size() < 2) return 0.0;
  double mean = 0.0;
  for (double g : gains) mean += g;
  mean /= static_cast<double>(gains.size());
  double variance = 0.0;
  for (double g : gains) variance += (g - mean) * (g - mean);
  // This is the sample deviation, hence the division by one less than the count: gains of 4 and 6
  // dB have mean 5, variance 2 and result 1.41 dB.
  return std::sqrt(variance / static_cast<double>(gains.size() - 1));
}

double pause_rise_db(const Run &run) {
  const size_t end = window_count(run);
  const size_t before = window_at(kSpeechBeforePauseSeconds);
  // This stays minus infinity when no pause has active windows before it.
  double largest = -INFINITY;
  for (size_t w = 0; w < end;) {
    if (run.signal->windows[w] != WindowKind::kPause) {
      ++w;
      continue;
    }
    size_t last = w;
    while (last < end && run.signal->windows[last] == WindowKind::kPause) ++last;
    size_t speech = 0;
    // Near the start the span is cut at window 0, because the unsigned subtraction would wrap.
    const double speech_gain = gain_db(run, WindowKind::kActive,
                                       w >= before ? w - before : 0, w, &speech);
    if (speech > 0) {
      largest = std::max(largest, gain_db(run, WindowKind::kPause, w, last) - speech_gain);
    }
    // Going on from the pause's end measures each pause once, as a whole.
    w = last;
  }
  return largest;
}

std::vector<double> settling_seconds(const Run &run) {
  // Input and output energy and frames of the active windows, summed from
  // the start, so that a stretch's gain is two differences.
  const size_t frames = window_count(run) * kWindowFrames;
  // Entry i holds the sum of the samples before i, hence the extra element and the leading zero.
  std::vector<double> in(frames + 1, 0.0), out(frames + 1, 0.0);
  std::vector<size_t> active(frames + 1, 0);
  for (size_t i = 0; i < frames; ++i) {
    const bool counts = run.signal->windows[i / kWindowFrames] == WindowKind::kActive;
    const double x = counts ? static_cast<double>(run.input[i]) : 0.0;
    const double y = counts ? static_cast<double>(run.output[i]) : 0.0;
    in[i + 1] = in[i] + x * x;
    out[i + 1] = out[i] + y * y;
    active[i + 1] = active[i] + (counts ? 1 : 0);
  }
  const auto gain_between = [&](size_t from, size_t to) {
    const double energy = in[to] - in[from];
    return energy > 0.0 ? to_db((out[to] - out[from]) / energy) : 0.0;
  };
  const size_t stretch = kSettleBlockWindows * kWindowFrames;
  const size_t step = kBehaviourRate / 1000;  // 1 ms
  std::vector<double> result;
  const auto &changes = run.signal->level_changes;
  for (size_t c = 0; c < changes.size(); ++c) {
    const size_t first = changes[c].frame;
    const size_t end = std::min<size_t>(
        frames, c + 1 < changes.size() ? changes[c + 1].frame : frames);
    // The reference is the gain over the last second before the next change or the end of the run,
    // so `end` must lie at least 100 windows into the run.
    const double settled = gain_between(end - kSettledSpanWindows * kWindowFrames, end);
    // Never settled: the whole stretch.
    double seconds = static_cast<double>(end - first) / kBehaviourRate;
    for (size_t from = first; from + stretch <= end; from += step) {
      // At least half the stretch must be active, or a few speech samples beside a gap would
      // decide its gain.
      if (active[from + stretch] - active[from] >= stretch / 2 &&
          std::fabs(gain_between(from, from + stretch) - settled) <= kSettledWithinDb) {
        // The time runs to the end of the stretch, so a gain that is right from the start still
        // gives 0.1 s.
        seconds = static_cast<double>(from + stretch - first) / kBehaviourRate;
        break;
      }
    }
    result.push_back(seconds);
  }
  return result;
}

uint32_t delay_frames(const Run &run) {
  const int64_t frames = std::min<int64_t>(
      static_cast<int64_t>(kDelaySearchSeconds * kBehaviourRate),
      static_cast<int64_t>(std::min(run.input.size(), run.output.size())));
  int32_t best_lag = 0;
  // A silent run sums to 0 at each lag, which beats -1 once and leaves lag 0. The strict
  // comparison below keeps the smallest of equal lags.
  double best = -1.0;
  for (int32_t lag = 0; lag <= kLongestDelayFrames; ++lag) {
    double sum = 0.0;
    for (int64_t i = 0; i + lag < frames; ++i) {
      sum += static_cast<double>(run.input[i]) * static_cast<double>(run.output[i + lag]);
    }
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  return static_cast<uint32_t>(best_lag);
}

WindowTrace window_trace(const Run &run) {
  WindowTrace trace;
  for (size_t w = 0; w < window_count(run); ++w) {
    const double in = window_energy(run.input, w);
    const double out = window_energy(run.output, w);
    trace.input_db.push_back(to_db(in / kWindowFrames));
    trace.output_db.push_back(to_db(out / kWindowFrames));
    // A window with silent input has no ratio, so the trace shows 0 dB there.
    trace.gain_db.push_back(in > 0.0 ? to_db(out / in) : 0.0);
  }
  return trace;
}

}  // namespace agc_bench
