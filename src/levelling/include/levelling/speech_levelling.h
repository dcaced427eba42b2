// SPDX-License-Identifier: BSD-3-Clause
// Speech-aware levelling: the gain steers the loudness of speech, not the
// peaks of every window, and keeps still while nobody speaks.
//
// Time runs in analysis windows of window_length frames (10 ms) counted on
// the stream's own frames: a window that a transfer cuts continues in the
// next one, so every time below holds whatever the transfer size.  A
// window's gain is decided when the window is complete, from its own
// levels, and the next window ramps to it; the clipping guard works on
// each piece of output as it is written (the gain ramp of the gain
// control, with its exact cut), so nothing is delayed.
//
// Per window:
// - its level: the largest per-channel mean square, in dB of power;
// - the room's noise floor: the least level, taken over the window and the
//   five before it, of the windows of the last 1.5 to 1.75 s whose peak
//   reaches `threshold`, which follows a room that gets louder within that
//   time and a quieter one at once;
// - speech: a window whose peak reaches `threshold` and whose level over
//   the same six windows stands `speech_margin` above the floor;
// - the speech loudness: a running mean of the speech windows' power over
//   `loudness_time` of speech, which forgets the past when a short mean
//   stays 10 dB away from it for a fifth of a second (a talker who steps
//   back or comes close);
// - the gain, in dB: on speech, it moves toward loudness_target less the
//   loudness (never above max_gain), a twelfth of the way per window when
//   more than 3 dB off (a quarter when falling), a two-hundredth when
//   closer, so that it settles fast and then stays steady over syllables
//   and sentences; without speech it holds, and
//   after `rest_time` without speech it moves to `rest_gain` at the slow
//   pace.
//
// All arithmetic is IEEE single precision (double for the window's
// energy), each operation rounded on its own; logarithms and powers come
// from level_scale.h.  The state is one plain record of fixed size, which
// a rewind can copy.
#ifndef AGC_LEVELLING_SPEECH_LEVELLING_H
#define AGC_LEVELLING_SPEECH_LEVELLING_H

#include <cstdint>

#include "agc/agc.h"
#include "agc/agc_parameters.h"
#include "agc/agc_unexported.h"

namespace agc::levelling {

// Noise-floor memory: the least levels of this many blocks of windows.
inline constexpr uint32_t kFloorBlocks = 6;
inline constexpr uint32_t kFloorBlockWindows = 25;  // 0.25 s
// The speech judgement's span: the window and this many less one before.
inline constexpr uint32_t kJudgedWindows = 6;

// What the stream's parameters give, converted once.
struct settings {
  uint32_t window_frames;
  uint32_t threshold;   // amplitude: a lower window peak is never speech
  uint32_t clip_level;  // amplitude: no output sample above it
  uint16_t channels;
  uint16_t bits_per_sample;
  double window_weight;       // 1 / window_frames
  float target_db;            // loudness target, dB of power in samples
  float margin_db;            // speech stands this far above the floor
  float max_gain_db;
  float max_gain;             // the same as a linear factor
  float rest_gain_db;         // already limited to max_gain_db
  uint32_t rest_windows;      // windows without speech before resting
  float loudness_weight;      // share of a speech window in the loudness
};

// The running state; zero-filled but for what new_state() sets.
struct state {
  // The window under way.
  uint32_t position;      // its frames done
  uint32_t window_peak;
  double window_energy;   // sum over its pieces of mean square x frames
  // Noise floor.
  float earlier_power[kJudgedWindows - 1];  // newest first
  float block_floor_db;   // least level in the block under way
  uint32_t block_windows;
  uint32_t next_block;
  float floor_db[kFloorBlocks];
  // Loudness of the speech, power in samples squared (0: none yet).
  float short_power;
  float loudness_power;
  uint32_t apart_windows;
  uint32_t quiet_windows;
  // Gains.
  float gain_db;        // decided at the end of the last window
  float window_gain;    // linear gain the window under way ramps to
  float gain;           // linear gain of the last frame written
  uint32_t speech;      // 1 when the last complete window was speech
};

// The levelling of one stream, in one block.
struct stream {
  struct settings settings;
  struct state state;
};

// Never returns NULL: exhausted memory is fatal.
stream *new_stream(const agc::parameters &parameters,
                   const pcm_settings &pcm_settings,
                   const agc_user_input &user_input, uint32_t window_frames);
void free_stream(stream *stream);  // accepts NULL

settings make_settings(const agc::parameters &parameters,
                       const pcm_settings &pcm_settings,
                       const agc_user_input &user_input,
                       uint32_t window_frames);
state new_state(const settings &settings);

// Gain-controls `frames` frames of native-order interleaved `input` (the
// filtered samples) into `output`, which must not overlap it; `frames` is
// at most the rest of the window under way (window_frames - position).
// `peak` is the largest magnitude of the frames' samples and
// mean_squares[c] the mean square of channel c's, by the gain control's
// measurement.  Returns what the levelling measured and decided, as the
// gain control reports a window: its peak and RMS, the loudness as an
// amplitude in `level`, gain_mode 0 for a speech window and 3 otherwise
// (those of the last complete window), and the gain in force.
// ramp_scratch is the stream's for the gain ramp (agc_ramp_scratch_bytes),
// or NULL.
agc_window_report level_piece(const void *input, void *output,
                              uint32_t frames, uint32_t peak,
                              const double *mean_squares,
                              const settings &settings, state &state,
                              agc_ramp_scratch *ramp_scratch);

// The power the window's decision takes when a piece of `frames` frames
// whose largest mean square is `mean_square` completes it.  It never
// decreases as mean_square grows.
float completed_window_power(const settings &settings, const state &state,
                             double mean_square, uint32_t frames);

// Frames left in the window under way.
inline uint32_t frames_to_window_end(const settings &settings,
                                     const state &state) {
  return settings.window_frames - state.position;
}

}  // namespace agc::levelling

#endif
