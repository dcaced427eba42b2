// SPDX-License-Identifier: BSD-3-Clause
#include "behaviour_signals.h"

#include "fixed_seed_noise.h"
#include "music_signal.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace agc_bench {
namespace {

// Makes the test signals for the microphone and playback jobs from recorded speech and generated
// music. The append functions grow a Track, finish turns it into a Signal, and add_room then mixes
// in noise where a room is wanted. That order matters: the window kinds and clean energies are
// taken before the noise goes in, so they describe the programme alone. The same utterances give
// the same signals, because files are sorted and the noise starts from a fixed seed.
constexpr double kPauseMarginSeconds = 0.5;
constexpr double kActiveGateDb = 30.0;
constexpr float kUtteranceGapSeconds = 0.25f;
// A talker in a room: 1 s of the room, then bursts of speech, each
// followed by one of these pauses.
constexpr double kBurstSeconds = 3.0;
// With five bursts of 3 s and the opening second, these 16 s of pauses make a signal of 32 s.
constexpr double kTalkerPauses[] = {1.0, 2.0, 4.0, 8.0, 1.0};
constexpr double kRoomsDb[] = {-70.0, -65.0, -60.0, -55.0, -50.0, -45.0};
constexpr double kItemSeconds = 16.0;  // a played stream

uint32_t frames_of(double seconds) {
  return static_cast<uint32_t>(seconds * kBehaviourRate);
}

// The divisor is 20 because this scales samples, not energies: -20 dB gives 0.1.
float gain_of(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

std::vector<float> read_mono(const std::filesystem::path &path) {
  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
    std::exit(1);
  }
  // Nothing here resamples or mixes down, so other formats end the program. With one channel, the
  // frame count is also the sample count.
  if (info.samplerate != static_cast<int>(kBehaviourRate) || info.channels != 1) {
    std::fprintf(stderr, "%s: expected mono at %u Hz\n", path.c_str(), kBehaviourRate);
    std::exit(1);
  }
  std::vector<float> samples(static_cast<size_t>(info.frames));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

// A programme at unit peak level, with the clean programme kept apart so
// that the mask and the levels can be taken from it.
struct Track {
  // Both vectors have the same length after each append, and sample i of one belongs to sample i
  // of the other.
  std::vector<float> clean;   // programme only, at its final level
  std::vector<float> unit;    // programme only, every piece at peak 1
};

// Utterances from `first` on, one after another with short gaps, until the
// track is `seconds` longer.
void append_speech(const std::vector<std::vector<float>> &utterances,
                   size_t first, double seconds, double level_db, Track &track) {
  // The end is counted from the current length, so calls can be chained.
  const size_t end = track.unit.size() + frames_of(seconds);
  const float gain = gain_of(level_db);
  for (size_t u = first; track.unit.size() < end; ++u) {
    // The index wraps around, so any `first` will do, but the list must hold at least one
    // utterance.
    const std::vector<float> &utterance = utterances[u % utterances.size()];
    for (float x : utterance) {
      track.unit.push_back(x);
      track.clean.push_back(x * gain);
    }
    track.unit.resize(track.unit.size() + frames_of(kUtteranceGapSeconds), 0.0f);
    track.clean.resize(track.unit.size(), 0.0f);
  }
  // This cuts the last utterance or gap at the exact length, so that bursts and turns start on
  // schedule whatever the utterances' lengths.
  track.unit.resize(end, 0.0f);
  track.clean.resize(end, 0.0f);
}

void append_music(const std::vector<float> &music, double seconds,
                  double level_db, Track &track) {
  const float gain = gain_of(level_db);
  for (size_t i = 0; i < frames_of(seconds); ++i) {
    // Music shorter than the time asked for starts again from its beginning.
    const float x = music[i % music.size()];
    track.unit.push_back(x);
    track.clean.push_back(x * gain);
  }
}

void append_pause(double seconds, Track &track) {
  track.unit.resize(track.unit.size() + frames_of(seconds), 0.0f);
  track.clean.resize(track.unit.size(), 0.0f);
}

std::vector<double> window_energies(const std::vector<float> &samples) {
  // Samples after the last whole window are left out.
  std::vector<double> energy(samples.size() / kWindowFrames, 0.0);
  for (size_t w = 0; w < energy.size(); ++w) {
    for (size_t i = 0; i < kWindowFrames; ++i) {
      const double x = samples[w * kWindowFrames + i];
      energy[w] += x * x;
    }
  }
  return energy;
}

// Sorts windows by the unit-level programme, so that a quiet turn is judged like a loud one.
// Judged at final level, a turn 30 dB down would lie at the gate and lose most of its active
// windows. The track must hold at least one whole window.
std::vector<WindowKind> classify_windows(const std::vector<float> &unit) {
  const std::vector<double> energy = window_energies(unit);
  const size_t count = energy.size();
  const double loudest = *std::max_element(energy.begin(), energy.end());
  // For energies the divisor is 10, so 30 dB puts the gate at a thousandth of the loudest window.
  const double gate = loudest * std::pow(10.0, -kActiveGateDb / 10.0);
  const size_t margin = static_cast<size_t>(kPauseMarginSeconds * 100);
  std::vector<WindowKind> kinds(count, WindowKind::kOther);
  for (size_t w = 0; w < count; ++w) {
    if (energy[w] >= gate) {
      kinds[w] = WindowKind::kActive;
      continue;
    }
    const size_t from = w >= margin ? w - margin : 0;
    // The span is the window itself and 50 on each side, 101 in all. Two seconds of zeros, 200
    // windows, therefore leave the middle 100 as pause, and the edges stay kOther.
    const size_t to = std::min(count, w + margin + 1);
    // Windows within half a second of either end of the signal cannot be a pause, since their
    // margin is incomplete.
    bool silent = w >= margin && w + margin < count;
    // Comparing with exactly zero works because pauses and gaps are filled with zeros and the
    // noise is not in this track.
    for (size_t v = from; silent && v < to; ++v) silent = energy[v] == 0.0;
    if (silent) kinds[w] = WindowKind::kPause;
  }
  return kinds;
}

Signal finish(std::string name, const Track &track, double peak_db) {
  Signal signal;
  signal.name = std::move(name);
  // The samples start as the clean programme; whatever is mixed in later changes only them.
  signal.samples = track.clean;
  signal.windows = classify_windows(track.unit);
  signal.clean_energy = window_energies(track.clean);
  signal.input_peak_db = peak_db;
  return signal;
}

// White or pink noise, high-passed at 100 Hz (what remains of a capture
// chain's noise after its own DC blocking), at an RMS of `level_db`.
std::vector<float> make_noise(size_t frames, bool pink, double level_db) {
  // The generator starts again from the same seed on each call, so signals of one length and
  // colour get the same noise at different levels.
  FixedSeedNoise noise(0x9E3779B97F4A7C15ull);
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
    // The sum uses b6 before it is updated, so that it holds the previous sample's share. Swapping
    // these two lines would change the filter.
    v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
    b6 = white * 0.115926;
  }
  // Second-order Butterworth high-pass at 100 Hz, bilinear transform.
  const double k = std::tan(M_PI * 100.0 / kBehaviourRate);
  const double norm = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
  // The three input weights add up to zero, so a constant offset is removed completely.
  const double a0 = norm, a1 = -2.0 * norm, a2 = norm;
  const double c1 = 2.0 * (k * k - 1.0) * norm;
  const double c2 = (1.0 - std::sqrt(2.0) * k + k * k) * norm;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0, energy = 0;
  for (double &v : values) {
    const double y = a0 * v + a1 * x1 + a2 * x2 - c1 * y1 - c2 * y2;
    // The older value moves first; the other way round, both delays would hold the same sample.
    // `v` is overwritten only after its input value has been saved in x1.
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    v = y;
    // The energy is taken after both filters, so the scale below reaches the wanted RMS whichever
    // colour was chosen.
    energy += y * y;
  }
  const double scale =
      std::pow(10.0, level_db / 20.0) / std::sqrt(energy / static_cast<double>(frames));
  std::vector<float> result(frames);
  for (size_t i = 0; i < frames; ++i) result[i] = static_cast<float>(values[i] * scale);
  return result;
}


// The programme's RMS over its active windows, dBFS.
double active_level_db(const Signal &signal) {
  double energy = 0.0;
  size_t count = 0;
  for (size_t w = 0; w < signal.windows.size(); ++w) {
    if (signal.windows[w] != WindowKind::kActive) continue;
    energy += signal.clean_energy[w];
    ++count;
  }
  // The loudest window always passes its own gate, so the count is not zero for a signal from
  // finish.
  return 10.0 * std::log10(energy / static_cast<double>(count * kWindowFrames));
}

// Must come after finish, which sets the windows and clean energies that the level is taken from.
// Only `samples` gets the noise.
void add_room(Signal &signal, bool pink, double room_db) {
  const std::vector<float> noise = make_noise(signal.samples.size(), pink, room_db);
  for (size_t i = 0; i < noise.size(); ++i) signal.samples[i] += noise[i];
  signal.room_db = room_db;
  // The noise has no part in this level: speech at -33 dBFS in a room at -60 is 27 dB over it.
  signal.over_room_db = active_level_db(signal) - room_db;
  signal.name += std::string(" in a ") + (pink ? "pink" : "white") + " room at " +
                 std::to_string(static_cast<int>(room_db)) + " dBFS";
}

std::string peak_name(const char *what, double peak_db) {
  return std::string(what) + " peaking at " +
         std::to_string(static_cast<int>(peak_db)) + " dBFS";
}

// A near talker and a far one 30 dB quieter, or a loud stream and a quiet
// one, taking turns of 4 s.
Signal make_turns(const std::vector<std::vector<float>> &utterances,
                  double loud_db) {
  constexpr double kStepDb = 30.0, kTurnSeconds = 4.0;
  Track track;
  std::vector<Signal::LevelChange> changes;
  for (size_t turn = 0; turn < 8; ++turn) {
    // Even turns are quiet, so the signal starts low: with `loud_db` at -10 the peaks go -40, -10,
    // -40 and so on.
    const bool quiet = turn % 2 == 0;
    if (turn > 0) {
      // The position is taken before the turn is appended, so it is the first frame at the new
      // level. The first change is at 4 s and is +30 dB; the eight turns give seven changes.
      changes.push_back({static_cast<uint32_t>(track.unit.size()),
                         quiet ? -kStepDb : kStepDb});
    }
    // Each turn starts three utterances further on, so that neighbouring turns begin with
    // different speech when the list is long enough.
    append_speech(utterances, turn * 3, kTurnSeconds,
                  quiet ? loud_db - kStepDb : loud_db, track);
  }
  Signal signal = finish("turns of +30 and -30 dB", track, loud_db);
  signal.level_changes = std::move(changes);
  return signal;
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
  // A directory is listed in no fixed order, and the signals pick utterances by index, so without
  // sorting they could differ between machines.
  std::sort(paths.begin(), paths.end());
  std::vector<std::vector<float>> utterances;
  for (const auto &path : paths) {
    std::vector<float> samples = read_mono(path);
    float peak = 0.0f;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    // A silent file has no peak to divide by and is left out.
    if (peak == 0.0f) continue;
    // With each peak at 1, the level given to append_speech is the peak level in dBFS.
    for (float &x : samples) x /= peak;
    utterances.push_back(std::move(samples));
  }
  return utterances;
}

Signal make_talker_in_room(const std::vector<std::vector<float>> &utterances,
                           double peak_db, bool pink, double room_db) {
  Track track;
  append_pause(1.0, track);
  size_t first = 1;
  for (double pause : kTalkerPauses) {
    append_speech(utterances, first, kBurstSeconds, peak_db, track);
    append_pause(pause, track);
    // The bursts start at utterances 1, 5, 9, 13 and 17, wrapped to the list's length.
    first += 4;
  }
  Signal signal = finish(peak_name("talker", peak_db), track, peak_db);
  add_room(signal, pink, room_db);
  return signal;
}

MicrophoneJob make_microphone_job(const std::vector<std::vector<float>> &utterances) {
  MicrophoneJob job;
  // Two colours, six rooms and eleven peaks make 132 talkers. The peaks are whole numbers, which a
  // double holds exactly, so the loop does reach -10.
  for (const bool pink : {true, false}) {
    for (const double room : kRoomsDb) {
      for (double peak = -60; peak <= -10; peak += 5) {
        job.talkers.push_back(make_talker_in_room(utterances, peak, pink, room));
      }
    }
  }
  constexpr double kSteadyDb = -30.0, kQuietRoomDb = -70.0;
  Track steady;
  append_speech(utterances, 0, 20.0, kSteadyDb, steady);
  job.steady = finish(peak_name("steady speech", kSteadyDb), steady, kSteadyDb);
  add_room(job.steady, true, kQuietRoomDb);

  job.turns = make_turns(utterances, -10.0);
  add_room(job.turns, true, kQuietRoomDb);

  Track shout;
  append_speech(utterances, 2, 10.0, kSteadyDb, shout);
  job.shout = finish("shout", shout, kSteadyDb);
  // Half a second of the talker shouting into the microphone: 30 dB
  // louder, clipped at full scale by the converter.
  const float boost = gain_of(-kSteadyDb);
  // Only the samples are changed, after finish, so the window kinds and clean energies still
  // describe the talker without the shout.
  for (uint32_t i = frames_of(4.0); i < frames_of(4.5); ++i) {
    job.shout.samples[i] = std::clamp(job.shout.samples[i] * boost, -1.0f, 1.0f);
  }
  // The room comes last so that the shout's gain and clipping do not touch the noise.
  add_room(job.shout, true, kQuietRoomDb);
  return job;
}

PlaybackJob make_playback_job(const std::vector<std::vector<float>> &utterances) {
  PlaybackJob job;
  const std::vector<float> music = make_music(kItemSeconds, kBehaviourRate);
  // Eight levels from -40 to -5, each with speech and music, make 16 items. No room is added to
  // the playback signals.
  for (double peak = -40; peak <= -5; peak += 5) {
    Track speech;
    // The level also picks the first utterance, 40 down to 5 before wrapping, so that the items
    // need not all begin with the same speech.
    append_speech(utterances, static_cast<size_t>(-peak), kItemSeconds, peak, speech);
    job.items.push_back(finish(peak_name("speech", peak), speech, peak));
    Track played;
    append_music(music, kItemSeconds, peak, played);
    job.items.push_back(finish(peak_name("music", peak), played, peak));
  }
  constexpr double kSteadyDb = -20.0;
  Track speech;
  append_speech(utterances, 0, 20.0, kSteadyDb, speech);
  job.steady_speech = finish(peak_name("steady speech", kSteadyDb), speech, kSteadyDb);
  Track played;
  append_music(music, 20.0, kSteadyDb, played);
  job.steady_music = finish(peak_name("steady music", kSteadyDb), played, kSteadyDb);
  job.turns = make_turns(utterances, -10.0);
  return job;
}

}  // namespace agc_bench
