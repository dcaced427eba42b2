// SPDX-License-Identifier: BSD-3-Clause
#include "levelling/speech_levelling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <cstdlib>

#include "agc/saturating_conversions.h"
#include "agc/truncated_square_root.h"
#include "common/fatal_assert.h"
#include "exact_arithmetic/exact_arithmetic.h"
#include "exact_arithmetic/float_division.h"
#include "levelling/level_scale.h"

namespace agc::levelling {

namespace {

// A short mean of the speech windows' power, a quarter of each new one,
// and how long and how far it must stay from the loudness for the
// loudness to take its value: a talker who steps back or comes close.
constexpr float kShortWeight = 0.25f;
constexpr float kApartRatio = 10.0f;  // 10 dB of power
constexpr uint32_t kLouderWindows = 3;
constexpr uint32_t kQuieterWindows = 20;
// The gain's pace toward its aim, per speech window: fast while it is
// further off than kFastBeyondDb, slow within, so that a new talker
// settles in a few tenths of a second and syllables do not pump.
constexpr float kFastBeyondDb = 3.0f;
constexpr float kFastPace = 1.0f / 8.0f;
constexpr float kFastFallPace = 1.0f / 4.0f;
constexpr float kSlowPace = 1.0f / 200.0f;
// The pace toward the rest gain, per window once it rests: about 3 s.
constexpr float kRestPace = 1.0f / 100.0f;
// The share of the way the gain goes at once when the loudness jumps.
constexpr float kJumpShare = 0.9f;
// The gain's floor, dB: a full-scale window is levelled to -60 dBFS at
// worst.
constexpr float kLeastGainDb = -60.0f;
// A floor block not yet measured.
constexpr float kNoFloorDb = 1.0e30f;

uint32_t windows_in(float seconds, uint32_t rate, uint32_t window_frames) {
  const float frames = static_cast<float>(rate) * seconds;
  return agc::truncate_to_uint32(static_cast<double>(frames) /
                                 static_cast<double>(window_frames));
}

float noise_floor_db(const state &state) {
  float floor = state.block_floor_db;
  for (float block : state.floor_db) floor = std::min(floor, block);
  return floor;
}

// Brings the window's least level into the floor's blocks.
void follow_floor(state &state, float level_db) {
  state.block_floor_db = std::min(state.block_floor_db, level_db);
  if (++state.block_windows < kFloorBlockWindows) return;
  state.floor_db[state.next_block] = state.block_floor_db;
  state.next_block = (state.next_block + 1) % kFloorBlocks;
  state.block_floor_db = kNoFloorDb;
  state.block_windows = 0;
}

// Returns whether the loudness took the short mean's value.
bool follow_loudness(const settings &settings, state &state, float power) {
  if (state.loudness_power == 0.0f) {
    state.short_power = power;
    state.loudness_power = power;
    return false;
  }
  // The short mean is held against the loudness before this window, which
  // a power far above it would pull up at once.
  const float before = state.loudness_power;
  state.short_power =
      state.short_power + (power - state.short_power) * kShortWeight;
  state.loudness_power =
      before + (power - before) * settings.loudness_weight;
  const bool louder = state.short_power > before * kApartRatio;
  const bool quieter = state.short_power * kApartRatio < before;
  state.apart_windows = louder || quieter ? state.apart_windows + 1 : 0;
  if (state.apart_windows >= (louder ? kLouderWindows : kQuieterWindows)) {
    state.loudness_power = state.short_power;
    state.apart_windows = 0;
    return true;
  }
  return false;
}

void move_gain(state &state, float aim_db, bool jumped) {
  const float off = aim_db - state.gain_db;
  if (jumped) {
    state.gain_db = state.gain_db + off * kJumpShare;
    return;
  }
  const float pace = off < -kFastBeyondDb ? kFastFallPace
                     : off > kFastBeyondDb ? kFastPace
                                           : kSlowPace;
  state.gain_db = state.gain_db + off * pace;
}

// The window's energy once a piece of `frames` frames whose largest mean
// square is `mean_square` is added, and the power a window's energy gives.
double energy_with(const state &state, double mean_square, uint32_t frames) {
  return state.window_energy + mean_square * static_cast<double>(frames);
}

float window_power(const settings &settings, double energy) {
  return static_cast<float>(energy * settings.window_weight);
}

// The window just completed decides the gain the next one ramps to.
void decide(const settings &settings, state &state) {
  const float power = window_power(settings, state.window_energy);
  // The floor and the speech judgement take the mean power of the last
  // kJudgedWindows windows: a room's noise, pink noise most, swings from one
  // 10 ms window to the next by more than the speech margin.
  float judged = power;
  for (float earlier : state.earlier_power) judged = judged + earlier;
  judged = judged * (1.0f / static_cast<float>(kJudgedWindows));
  for (uint32_t i = kJudgedWindows - 2; i > 0; --i)
    state.earlier_power[i] = state.earlier_power[i - 1];
  state.earlier_power[0] = power;
  const float level_db = power_db(judged);
  const bool audible = state.window_peak >= settings.threshold;
  if (audible) follow_floor(state, level_db);
  const bool speech =
      audible && level_db >= noise_floor_db(state) + settings.margin_db;
  state.speech = speech ? 1u : 0u;
  if (speech) {
    state.quiet_windows = 0;
    const bool jumped = follow_loudness(settings, state, power);
    const float aim = std::clamp(
        settings.target_db - power_db(state.loudness_power), kLeastGainDb,
        settings.max_gain_db);
    move_gain(state, aim, jumped);
  } else if (state.quiet_windows < settings.rest_windows) {
    ++state.quiet_windows;
  } else {
    state.gain_db = state.gain_db +
                    (settings.rest_gain_db - state.gain_db) * kRestPace;
  }
  state.window_gain = std::min(gain_from_db(state.gain_db), settings.max_gain);
  state.position = 0;
  state.window_peak = 0;
  state.window_energy = 0.0;
}

template <typename Sample>
void write_piece(const Sample *input, Sample *output, uint32_t frames,
                 uint32_t peak, float end_gain, float start_gain,
                 const settings &settings, agc_ramp_scratch *ramp_scratch) {
  // Zeros stay zeros under any gain, without a cut.
  if (peak == 0) {
    std::fill(output, output + std::size_t{frames} * settings.channels,
              Sample{0});
    return;
  }
  agc_apply_gain_ramp(input, output, 0, frames, end_gain, start_gain,
                      settings.channels, settings.bits_per_sample,
                      settings.clip_level, ramp_scratch);
}

}  // namespace

settings make_settings(const agc::parameters &parameters,
                       const pcm_settings &pcm_settings,
                       const agc_user_input &user_input,
                       uint32_t window_frames) {
  settings s{};
  s.window_frames = window_frames;
  s.threshold = user_input.threshold;
  s.clip_level = user_input.clip_level;
  s.channels = pcm_settings.channels;
  s.bits_per_sample = pcm_settings.bits_per_sample;
  s.window_weight = 1.0 / static_cast<double>(window_frames);
  // dBFS of RMS to dB of power in samples: full scale's power is
  // max_amplitude squared.
  const float full_scale = static_cast<float>(pcm_settings.max_amplitude);
  s.target_db = static_cast<float>(parameters.loudness_target_db) +
                power_db(full_scale * full_scale);
  s.margin_db = static_cast<float>(parameters.speech_margin_db);
  s.max_gain_db = static_cast<float>(parameters.max_gain_db);
  s.max_gain = agc::max_gain_factor(parameters.max_gain_db);
  s.rest_gain_db =
      std::min(static_cast<float>(parameters.rest_gain_db), s.max_gain_db);
  s.rest_windows =
      windows_in(parameters.rest_seconds, pcm_settings.rate, window_frames);
  const uint32_t loudness_windows = std::max<uint32_t>(
      1, windows_in(parameters.loudness_seconds, pcm_settings.rate,
                    window_frames));
  s.loudness_weight = 1.0f / static_cast<float>(loudness_windows);
  return s;
}

state new_state(const settings &settings) {
  state s{};
  s.block_floor_db = kNoFloorDb;
  std::fill_n(s.floor_db, kFloorBlocks, kNoFloorDb);
  s.gain_db = settings.rest_gain_db;
  s.window_gain = std::min(gain_from_db(s.gain_db), settings.max_gain);
  s.gain = s.window_gain;
  return s;
}

stream *new_stream(const agc::parameters &parameters,
                   const pcm_settings &pcm_settings,
                   const agc_user_input &user_input, uint32_t window_frames) {
  stream *levelling = static_cast<stream *>(calloc(1, sizeof(stream)));
  FATAL_ASSERT(levelling != NULL);
  levelling->settings =
      make_settings(parameters, pcm_settings, user_input, window_frames);
  levelling->state = new_state(levelling->settings);
  return levelling;
}

void free_stream(stream *levelling) { free(levelling); }

float completed_window_power(const settings &settings, const state &state,
                             double mean_square, uint32_t frames) {
  return window_power(settings, energy_with(state, mean_square, frames));
}

agc_window_report level_piece(const void *input, void *output,
                              uint32_t frames, uint32_t peak,
                              const double *mean_squares,
                              const settings &settings, state &state,
                              agc_ramp_scratch *ramp_scratch) {
  agc_window_report report{};
  if (frames == 0 || settings.channels == 0) return report;
  // The piece's share of the ramp to the window's gain, then the clipping
  // guard on its own peak.
  namespace exact = agc::exact;
  const uint32_t left = frames_to_window_end(settings, state);
  float end_gain = state.window_gain;
  if (frames < left) {
    end_gain = exact::add(
        state.gain,
        exact::divide(
            exact::multiply(exact::subtract(state.window_gain, state.gain),
                            exact::unsigned_to_float(frames)),
            exact::unsigned_to_float(left)));
  }
  const float peak_value = exact::unsigned_to_float(peak);
  const float clip_level = exact::unsigned_to_float(settings.clip_level);
  if (peak != 0 &&
      exact::less(clip_level, exact::multiply(peak_value, end_gain))) {
    end_gain = exact::divide(clip_level, peak_value);
  }
  if (settings.bits_per_sample == 16) {
    write_piece(static_cast<const int16_t *>(input),
                static_cast<int16_t *>(output), frames, peak, end_gain,
                state.gain, settings, ramp_scratch);
  } else {
    write_piece(static_cast<const int32_t *>(input),
                static_cast<int32_t *>(output), frames, peak, end_gain,
                state.gain, settings, ramp_scratch);
  }
  state.gain = end_gain;

  double mean_square = 0.0;
  for (uint16_t channel = 0; channel < settings.channels; ++channel)
    mean_square = std::max(mean_square, mean_squares[channel]);
  state.window_peak = std::max(state.window_peak, peak);
  state.window_energy = energy_with(state, mean_square, frames);
  state.position += frames;

  report.peak = peak;
  report.rms = agc::truncated_square_root(mean_square);
  if (state.position == settings.window_frames) decide(settings, state);
  report.level =
      agc::truncated_square_root(static_cast<double>(state.loudness_power));
  report.gain_mode = state.speech != 0 ? AGC_GAIN_MODE_BELOW_TARGET
                                       : AGC_GAIN_MODE_BELOW_THRESHOLD;
  report.gain = end_gain;
  return report;
}

}  // namespace agc::levelling
