// SPDX-License-Identifier: BSD-3-Clause
#include "behaviour_signals.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace agc_bench {
namespace {

constexpr double kPauseMarginSeconds = 0.5;
constexpr double kSpeechGateDb = 30.0;
constexpr float kUtteranceGapSeconds = 0.25f;

uint32_t frames_of(double seconds) {
  return static_cast<uint32_t>(seconds * kBehaviourRate);
}

float gain_of(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

std::vector<float> read_mono(const std::filesystem::path &path) {
  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
    std::exit(1);
  }
  if (info.samplerate != static_cast<int>(kBehaviourRate) || info.channels != 1) {
    std::fprintf(stderr, "%s: expected mono at %u Hz\n", path.c_str(), kBehaviourRate);
    std::exit(1);
  }
  std::vector<float> samples(static_cast<size_t>(info.frames));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

// Speech at unit peak level, with the clean speech kept apart so that the
// mask and the levels can be taken from it.
struct Track {
  std::vector<float> clean;   // speech only, at its final level
  std::vector<float> unit;    // speech only, every utterance at peak 1
};

// Utterances from `first` on, one after another with short gaps, until the
// track is at least `seconds` long.
void append_speech(const std::vector<std::vector<float>> &utterances,
                   size_t first, double seconds, double level_db, Track &track) {
  const size_t end = track.unit.size() + frames_of(seconds);
  const float gain = gain_of(level_db);
  for (size_t u = first; track.unit.size() < end; ++u) {
    const std::vector<float> &utterance = utterances[u % utterances.size()];
    for (float x : utterance) {
      track.unit.push_back(x);
      track.clean.push_back(x * gain);
    }
    track.unit.resize(track.unit.size() + frames_of(kUtteranceGapSeconds), 0.0f);
    track.clean.resize(track.unit.size(), 0.0f);
  }
  track.unit.resize(end, 0.0f);
  track.clean.resize(end, 0.0f);
}

void append_pause(double seconds, Track &track) {
  track.unit.resize(track.unit.size() + frames_of(seconds), 0.0f);
  track.clean.resize(track.unit.size(), 0.0f);
}

std::vector<WindowKind> classify_windows(const std::vector<float> &unit) {
  const size_t count = unit.size() / kWindowFrames;
  std::vector<double> energy(count, 0.0);
  double loudest = 0.0;
  for (size_t w = 0; w < count; ++w) {
    for (size_t i = 0; i < kWindowFrames; ++i) {
      const double x = unit[w * kWindowFrames + i];
      energy[w] += x * x;
    }
    loudest = std::max(loudest, energy[w]);
  }
  const double gate = loudest * std::pow(10.0, -kSpeechGateDb / 10.0);
  const size_t margin = static_cast<size_t>(kPauseMarginSeconds * 100);
  std::vector<WindowKind> kinds(count, WindowKind::kOther);
  for (size_t w = 0; w < count; ++w) {
    if (energy[w] >= gate) {
      kinds[w] = WindowKind::kSpeech;
      continue;
    }
    const size_t from = w >= margin ? w - margin : 0;
    const size_t to = std::min(count, w + margin + 1);
    bool silent = w >= margin && w + margin < count;
    for (size_t v = from; silent && v < to; ++v) silent = energy[v] == 0.0;
    if (silent) kinds[w] = WindowKind::kPause;
  }
  return kinds;
}

Signal finish(std::string name, const Track &track, double peak_db) {
  Signal signal;
  signal.name = std::move(name);
  signal.samples = track.clean;
  signal.windows = classify_windows(track.unit);
  signal.input_peak_db = peak_db;
  return signal;
}

// A fixed-seed generator, so every run and every contender sees the same
// noise.
class Noise {
 public:
  double uniform() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }
  double gaussian() {  // Box-Muller, one value of each pair
    const double u = 1.0 - uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * uniform());
  }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// White or pink noise, high-passed at 100 Hz (what remains of a capture
// chain's noise after its own DC blocking), at an RMS of `level_db`.
std::vector<float> make_noise(size_t frames, bool pink, double level_db) {
  Noise noise;
  std::vector<double> values(frames);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (double &v : values) {
    const double white = noise.gaussian();
    if (!pink) {
      v = white;
      continue;
    }
    // Kellet's filter: -3 dB per octave within 0.05 dB above 10 Hz.
    b0 = 0.99886 * b0 + white * 0.0555179;
    b1 = 0.99332 * b1 + white * 0.0750759;
    b2 = 0.96900 * b2 + white * 0.1538520;
    b3 = 0.86650 * b3 + white * 0.3104856;
    b4 = 0.55000 * b4 + white * 0.5329522;
    b5 = -0.7616 * b5 - white * 0.0168980;
    v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
    b6 = white * 0.115926;
  }
  // Second-order Butterworth high-pass at 100 Hz, bilinear transform.
  const double k = std::tan(M_PI * 100.0 / kBehaviourRate);
  const double norm = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
  const double a0 = norm, a1 = -2.0 * norm, a2 = norm;
  const double c1 = 2.0 * (k * k - 1.0) * norm;
  const double c2 = (1.0 - std::sqrt(2.0) * k + k * k) * norm;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0, energy = 0;
  for (double &v : values) {
    const double y = a0 * v + a1 * x1 + a2 * x2 - c1 * y1 - c2 * y2;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    v = y;
    energy += y * y;
  }
  const double scale =
      std::pow(10.0, level_db / 20.0) / std::sqrt(energy / static_cast<double>(frames));
  std::vector<float> result(frames);
  for (size_t i = 0; i < frames; ++i) result[i] = static_cast<float>(values[i] * scale);
  return result;
}

}  // namespace

std::vector<std::vector<float>> load_utterances(const std::string &folder) {
  std::vector<std::filesystem::path> paths;
  if (std::filesystem::is_directory(folder)) {
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".wav") paths.push_back(entry.path());
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "no speech in %s (scripts/behaviour-bench.sh makes it)\n",
                 folder.c_str());
    std::exit(1);
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::vector<float>> utterances;
  for (const auto &path : paths) {
    std::vector<float> samples = read_mono(path);
    float peak = 0.0f;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    if (peak == 0.0f) continue;
    for (float &x : samples) x /= peak;
    utterances.push_back(std::move(samples));
  }
  return utterances;
}

SignalSet make_signals(const std::vector<std::vector<float>> &utterances) {
  SignalSet set;
  for (int level = -60; level <= -5; level += 5) {
    Track track;
    append_speech(utterances, 0, 12.0, level, track);
    set.level_sweep.push_back(
        finish("speech at " + std::to_string(level) + " dBFS", track, level));
  }

  {
    constexpr double kNear = -10.0, kFar = -40.0, kSegment = 4.0;
    Track track;
    std::vector<Signal::LevelChange> changes;
    for (size_t segment = 0; segment < 8; ++segment) {
      const double level = segment % 2 == 0 ? kFar : kNear;
      if (segment > 0) {
        changes.push_back({static_cast<uint32_t>(track.unit.size()),
                           segment % 2 == 0 ? kFar - kNear : kNear - kFar});
      }
      append_speech(utterances, segment * 3, kSegment, level, track);
    }
    Signal signal = finish("near and far talkers", track, kNear);
    signal.level_changes = std::move(changes);
    set.level_jumps.push_back(std::move(signal));
  }

  for (const bool pink : {true, false}) {
    for (const int floor : {-70, -60, -50, -45}) {
      constexpr double kSpeechDb = -30.0;
      Track track;
      append_pause(1.0, track);
      for (size_t burst = 0; burst < 3; ++burst) {
        append_speech(utterances, burst * 5 + 1, 2.5, kSpeechDb, track);
        append_pause(5.0, track);
      }
      Signal signal = finish(std::string(pink ? "pink" : "white") +
                                 " noise at " + std::to_string(floor) + " dBFS",
                             track, kSpeechDb);
      const std::vector<float> noise =
          make_noise(signal.samples.size(), pink, floor);
      for (size_t i = 0; i < noise.size(); ++i) signal.samples[i] += noise[i];
      set.noise_floors.push_back(std::move(signal));
    }
  }

  {
    constexpr double kSpeechDb = -30.0;
    Track track;
    append_speech(utterances, 2, 10.0, kSpeechDb, track);
    Signal signal = finish("full-scale slam", track, kSpeechDb);
    // Half a second of the talker shouting into the microphone: 30 dB
    // louder, clipped at full scale by the converter.
    const float boost = gain_of(-kSpeechDb);
    for (uint32_t i = frames_of(4.0); i < frames_of(4.5); ++i) {
      signal.samples[i] = std::clamp(signal.samples[i] * boost, -1.0f, 1.0f);
    }
    set.slam = std::move(signal);
  }
  return set;
}

}  // namespace agc_bench
