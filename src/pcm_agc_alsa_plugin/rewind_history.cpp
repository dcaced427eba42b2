// SPDX-License-Identifier: BSD-3-Clause
#include "rewind_history.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "common/fatal_assert.h"

namespace {

struct kept_window {
  uint64_t position;  // of its first frame in the stream
  uint32_t frames;
  // Ring index just past the newest level entry before the window.
  uint32_t levels_end;
  // The gain control's scalars before the window.
  uint32_t filled_windows;
  float gain;
  uint32_t gain_mode;
  uint32_t gain_mode_steps;
};

}  // namespace

struct rewind_history {
  uint32_t capacity;  // windows kept at most
  uint32_t window_frames;
  size_t frame_bytes;
  uint16_t channels;
  uint32_t level_windows;
  // Entries of the level ring: the history of the oldest kept window and
  // the entries of every newer one.
  uint32_t level_slots;
  uint64_t buffer_frames;
  bool capture;
  // Frames of source samples kept: in a ring of frames at their stream
  // positions when the ring buffer holds fewer than the kept windows can,
  // else one window's room for each kept window.
  uint64_t sample_frames;
  bool samples_by_position;
  bool started;
  uint64_t position;  // where the next frame goes in the stream
  // The latest hardware position seen, in the same count as `position`
  // (it may lie before the first block, so it is signed).
  int64_t hardware;
  bool running;  // whether the stream ran at the last block
  uint32_t count;     // windows kept
  uint32_t oldest;    // ring index of the oldest window kept
  kept_window *windows;
  float *filter_values;   // per window: previous inputs, previous outputs
  uint32_t *level_peaks;  // the level ring, in the order windows were
  uint32_t *level_rms;    // measured
  char *inputs;           // the kept windows' source samples
};

namespace {

size_t filter_values_per_window(const rewind_history *history) {
  return 6 * size_t{history->channels};
}

// A rewind goes back less than the ring buffer's size, so the frames it
// processes again, from the start of the window it lands in, lie within
// the last buffer_frames + window_frames frames of the stream: a ring of
// that many frames, indexed by stream position, keeps them, whatever
// jumps and copied blocks came between.
uint64_t sample_frames_for(uint32_t windows, uint32_t window_frames,
                           uint64_t buffer_frames) {
  const uint64_t in_windows = uint64_t{windows} * window_frames;
  return std::min(in_windows, buffer_frames + window_frames);
}

// Where a kept window's `frames` samples lie: a run from `first`, and the
// rest from the start of the ring of frames when they wrap around its end.
struct sample_runs {
  char *first;
  size_t first_bytes;
  size_t rest_bytes;
};

sample_runs samples_of(const rewind_history *history, uint32_t slot,
                       uint64_t position, uint32_t frames) {
  uint64_t at = slot * uint64_t{history->window_frames};
  uint64_t run = frames;
  if (history->samples_by_position) {
    at = position % history->sample_frames;
    run = std::min<uint64_t>(frames, history->sample_frames - at);
  }
  const size_t frame_bytes = history->frame_bytes;
  return {history->inputs + at * frame_bytes,
          static_cast<size_t>(run) * frame_bytes,
          static_cast<size_t>(frames - run) * frame_bytes};
}

uint32_t ring_index(const rewind_history *history, uint32_t age) {
  return (history->oldest + age) % history->capacity;
}

// Ring index of entry `age` (0 newest) of the history that ends at `end`.
uint32_t level_index(const rewind_history *history, uint32_t end,
                     uint32_t age) {
  return (end + history->level_slots - 1 - age) % history->level_slots;
}

void put_level(rewind_history *history, uint32_t index, const agc_state *agc,
               uint32_t age) {
  history->level_peaks[index] = agc->base_peak[age];
  history->level_rms[index] = agc->base_rms[age];
}

// The window's levels end one entry after the previous window's, which
// the previous window added; with no window kept before it, the whole
// history goes into the ring.
uint32_t save_levels(rewind_history *history, const agc_state *agc) {
  if (history->count == 0) {
    for (uint32_t age = 0; age < agc->filled_windows; ++age) {
      put_level(history, level_index(history, 0, age), agc, age);
    }
    return 0;
  }
  const kept_window &previous =
      history->windows[ring_index(history, history->count - 1)];
  const uint32_t end = (previous.levels_end + 1) % history->level_slots;
  if (agc->filled_windows > 0) {
    put_level(history, level_index(history, end, 0), agc, 0);
  }
  return end;
}

void save_state(rewind_history *history, kept_window &window, uint32_t slot,
                const filter_state *filter, const agc_state *agc) {
  const size_t history_length = 3 * size_t{history->channels};
  float *filter_values =
      history->filter_values + slot * filter_values_per_window(history);
  memcpy(filter_values, filter->previous_inputs,
         history_length * sizeof(float));
  memcpy(filter_values + history_length, filter->previous_outputs,
         history_length * sizeof(float));

  window.levels_end = save_levels(history, agc);
  window.filled_windows = agc->filled_windows;
  window.gain = agc->gain;
  window.gain_mode = agc->gain_mode;
  window.gain_mode_steps = agc->gain_mode_steps;
}

void restore_state(const rewind_history *history, uint32_t slot,
                   filter_state *filter, agc_state *agc) {
  const size_t history_length = 3 * size_t{history->channels};
  const float *filter_values =
      history->filter_values + slot * filter_values_per_window(history);
  memcpy(filter->previous_inputs, filter_values,
         history_length * sizeof(float));
  memcpy(filter->previous_outputs, filter_values + history_length,
         history_length * sizeof(float));

  const kept_window &window = history->windows[slot];
  agc->filled_windows = window.filled_windows;
  agc->gain = window.gain;
  agc->gain_mode = window.gain_mode;
  agc->gain_mode_steps = window.gain_mode_steps;
  for (uint32_t age = 0; age < window.filled_windows; ++age) {
    const uint32_t index = level_index(history, window.levels_end, age);
    agc->base_peak[age] = history->level_peaks[index];
    agc->base_rms[age] = history->level_rms[index];
  }
}

// Puts the stream back to `position`, behind the current one and not
// before the oldest window kept.
uint32_t rewind_to(rewind_history *history, uint64_t position,
                   filter_state *filter, agc_state *agc, void *window_input) {
  history->position = position;
  // The oldest window that reaches past the new position; those before it
  // are untouched, and when none does, only frames copied with the switch
  // off were discarded, which changed no state.
  uint32_t age = 0;
  while (age < history->count) {
    const kept_window &window = history->windows[ring_index(history, age)];
    if (window.position + window.frames > position) break;
    ++age;
  }
  if (age == history->count) return 0;

  const uint32_t slot = ring_index(history, age);
  restore_state(history, slot, filter, agc);
  kept_window &window = history->windows[slot];
  if (window.position >= position) {
    history->count = age;
    return 0;
  }
  history->count = age + 1;
  window.frames = static_cast<uint32_t>(position - window.position);
  const sample_runs kept =
      samples_of(history, slot, window.position, window.frames);
  char *out = static_cast<char *>(window_input);
  memcpy(out, kept.first, kept.first_bytes);
  memcpy(out + kept.first_bytes, history->inputs, kept.rest_bytes);
  return window.frames;
}

// Where the hardware is when a block of `frames` frames starts at
// `position`: from alsa-lib's avail when it describes the block, else the
// earliest it can be (a played block lies in the buffer's reach ahead of
// it, a captured one behind it).
int64_t hardware_at(const rewind_history *history, uint64_t position,
                    uint64_t frames, const rewind_history_positions &positions) {
  const int64_t start = static_cast<int64_t>(position);
  const int64_t buffer = static_cast<int64_t>(history->buffer_frames);
  const int64_t moved = static_cast<int64_t>(
      positions.known ? positions.avail : frames);
  return history->capture ? start + moved : start + moved - buffer;
}

void note_hardware(rewind_history *history, uint64_t position,
                   uint64_t frames, const rewind_history_positions &positions) {
  history->running = positions.running;
  history->hardware = std::max(
      history->hardware, hardware_at(history, position, frames, positions));
}

// Whether a block that starts at `position`, behind where the last one
// ended, was rewound to rather than forwarded to a buffer further on.  A
// rewind goes no further back than the hardware: a played frame cannot be
// written again, nor a frame overwritten by the capture read again.
bool is_rewind(const rewind_history *history, uint64_t position,
               uint64_t frames, const rewind_history_positions &positions) {
  const int64_t start = static_cast<int64_t>(position);
  const int64_t buffer = static_cast<int64_t>(history->buffer_frames);
  if (!positions.known) {
    return history->capture ? start + buffer >= history->hardware
                            : start >= history->hardware;
  }
  if (hardware_at(history, position, frames, positions) < history->hardware) {
    return false;
  }
  // A stream that ran at the last block and runs now, and that would have
  // nothing queued to play or the whole buffer captured: rewound, it would
  // have run out of room; forwarded, it went to a slave that plays or
  // captures a buffer at once.  Not so for a stream that starts in
  // between, which such a slave plays to its end at the start.
  return !positions.running || !history->running ||
         positions.avail < history->buffer_frames;
}

// Offsets in the one block that holds a history: the record, then the
// arrays in order of alignment.
static_assert(sizeof(rewind_history) % alignof(kept_window) == 0 &&
              sizeof(kept_window) % alignof(float) == 0);
struct history_layout {
  size_t windows, filter_values, level_peaks, level_rms, inputs, bytes;
};

history_layout layout_of(const rewind_history &history) {
  history_layout layout{};
  layout.windows = sizeof(rewind_history);
  layout.filter_values =
      layout.windows + history.capacity * sizeof(kept_window);
  layout.level_peaks =
      layout.filter_values +
      history.capacity * filter_values_per_window(&history) * sizeof(float);
  layout.level_rms =
      layout.level_peaks + history.level_slots * sizeof(uint32_t);
  layout.inputs = layout.level_rms + history.level_slots * sizeof(uint32_t);
  layout.bytes = layout.inputs + static_cast<size_t>(history.sample_frames) *
                                     history.frame_bytes;
  return layout;
}

// The shape with room for `windows` windows.
rewind_history shaped(rewind_history shape, uint32_t windows) {
  shape.capacity = windows;
  shape.level_slots = shape.level_windows + windows;
  shape.sample_frames =
      sample_frames_for(windows, shape.window_frames, shape.buffer_frames);
  shape.samples_by_position =
      shape.sample_frames < uint64_t{windows} * shape.window_frames;
  return shape;
}

}  // namespace

rewind_history *rewind_history_new(uint32_t windows, uint32_t window_frames,
                                   size_t frame_bytes, uint16_t channels,
                                   uint32_t level_windows,
                                   uint64_t buffer_frames, bool capture) {
  FATAL_ASSERT(windows > 0 && buffer_frames > 0);
  rewind_history shape{};
  shape.window_frames = window_frames;
  shape.frame_bytes = frame_bytes;
  shape.channels = channels;
  shape.level_windows = level_windows;
  shape.buffer_frames = buffer_frames;
  shape.capture = capture;
  history_layout layout{};
  // The most windows that fit, fewest first to stay clear of overflow.
  uint32_t fitting = 0;
  for (uint32_t count = 1; count <= windows; ++count) {
    const history_layout candidate = layout_of(shaped(shape, count));
    if (candidate.bytes > kRewindHistoryMostBytes) break;
    fitting = count;
    layout = candidate;
  }
  if (fitting == 0) return NULL;
  shape = shaped(shape, fitting);
  // One block, its arrays at offsets aligned for their types.
  void *block = calloc(1, layout.bytes);
  auto *history = static_cast<rewind_history *>(block);
  FATAL_ASSERT(history != NULL);
  *history = shape;
  const auto at = [block](size_t offset) {
    return static_cast<void *>(static_cast<char *>(block) + offset);
  };
  history->windows = static_cast<kept_window *>(at(layout.windows));
  history->filter_values = static_cast<float *>(at(layout.filter_values));
  history->level_peaks = static_cast<uint32_t *>(at(layout.level_peaks));
  history->level_rms = static_cast<uint32_t *>(at(layout.level_rms));
  history->inputs = static_cast<char *>(at(layout.inputs));
  return history;
}

void rewind_history_free(rewind_history *history) { free(history); }

uint64_t rewind_history_buffer_frames(const rewind_history *history) {
  return history == NULL ? 0 : history->buffer_frames;
}

void rewind_history_restart(rewind_history *history) {
  if (history == NULL) return;
  history->started = false;
  history->position = 0;
  history->count = 0;
  history->oldest = 0;
}

uint32_t rewind_history_start_block(rewind_history *history, uint64_t offset,
                                    uint64_t frames,
                                    const rewind_history_positions &positions,
                                    filter_state *filter, agc_state *agc,
                                    void *window_input) {
  if (history == NULL) return 0;
  const uint64_t buffer = history->buffer_frames;
  if (!history->started) {
    // Positions count from where the first block lands, so that a
    // position modulo the buffer size is its ring offset.
    history->started = true;
    history->position = offset % buffer;
    history->hardware = hardware_at(history, history->position, frames,
                                    positions);
    history->running = positions.running;
    return 0;
  }
  const uint64_t expected = history->position % buffer;
  const uint64_t landed = offset % buffer;
  const uint64_t back = (expected + buffer - landed) % buffer;
  const uint64_t kept =
      history->count == 0
          ? 0
          : history->position - history->windows[history->oldest].position;
  if (back > 0 && back <= kept &&
      is_rewind(history, history->position - back, frames, positions)) {
    note_hardware(history, history->position - back, frames, positions);
    return rewind_to(history, history->position - back, filter, agc,
                     window_input);
  }
  if (back > 0) history->position += buffer - back;
  note_hardware(history, history->position, frames, positions);
  return 0;
}

void rewind_history_record_window(rewind_history *history, const char *input,
                                  uint32_t frames, const filter_state *filter,
                                  const agc_state *agc) {
  if (history == NULL) return;
  if (history->count == history->capacity) {
    history->oldest = ring_index(history, 1);
    --history->count;
  }
  const uint32_t slot = ring_index(history, history->count);
  kept_window &window = history->windows[slot];
  window.position = history->position;
  window.frames = frames;
  save_state(history, window, slot, filter, agc);
  ++history->count;
  const sample_runs kept = samples_of(history, slot, window.position, frames);
  memcpy(kept.first, input, kept.first_bytes);
  memcpy(history->inputs, input + kept.first_bytes, kept.rest_bytes);
}

void rewind_history_advance(rewind_history *history, uint64_t frames) {
  if (history == NULL) return;
  history->position += frames;
}
