#include "rewind_history.h"

#include <stdlib.h>
#include <string.h>

#include "common/fatal_assert.h"

namespace {

struct kept_window {
  uint64_t position;  // of its first frame in the stream
  uint32_t frames;
};

// The gain control's scalars saved ahead of its two level histories.
constexpr size_t kAgcScalars = 4;

}  // namespace

struct rewind_history {
  uint32_t window_frames;
  size_t frame_bytes;
  uint16_t channels;
  uint32_t level_windows;
  uint64_t buffer_frames;
  bool started;
  uint64_t position;  // where the next frame goes in the stream
  uint32_t count;     // windows kept
  uint32_t oldest;    // ring index of the oldest window kept
  kept_window windows[kRewindWindows];
  float *filter_values;  // per window: previous inputs, previous outputs
  uint32_t *agc_values;  // per window: scalars, peak history, RMS history
  char *inputs;          // per window: its source samples
};

namespace {

size_t filter_values_per_window(const rewind_history *history) {
  return 6 * size_t{history->channels};
}

size_t agc_values_per_window(const rewind_history *history) {
  return kAgcScalars + 2 * size_t{history->level_windows};
}

uint32_t ring_index(const rewind_history *history, uint32_t age) {
  return (history->oldest + age) % kRewindWindows;
}

void save_state(rewind_history *history, uint32_t slot,
                const filter_state *filter, const agc_state *agc) {
  const size_t history_length = 3 * size_t{history->channels};
  float *filter_values =
      history->filter_values + slot * filter_values_per_window(history);
  memcpy(filter_values, filter->previous_inputs,
         history_length * sizeof(float));
  memcpy(filter_values + history_length, filter->previous_outputs,
         history_length * sizeof(float));

  uint32_t *agc_values =
      history->agc_values + slot * agc_values_per_window(history);
  agc_values[0] = agc->filled_windows;
  memcpy(&agc_values[1], &agc->gain, sizeof(float));
  agc_values[2] = agc->gain_mode;
  agc_values[3] = agc->gain_mode_steps;
  memcpy(agc_values + kAgcScalars, agc->base_peak,
         history->level_windows * sizeof(uint32_t));
  memcpy(agc_values + kAgcScalars + history->level_windows, agc->base_rms,
         history->level_windows * sizeof(uint32_t));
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

  const uint32_t *agc_values =
      history->agc_values + slot * agc_values_per_window(history);
  agc->filled_windows = agc_values[0];
  memcpy(&agc->gain, &agc_values[1], sizeof(float));
  agc->gain_mode = agc_values[2];
  agc->gain_mode_steps = agc_values[3];
  memcpy(agc->base_peak, agc_values + kAgcScalars,
         history->level_windows * sizeof(uint32_t));
  memcpy(agc->base_rms, agc_values + kAgcScalars + history->level_windows,
         history->level_windows * sizeof(uint32_t));
}

// Puts the stream back to `position`, behind the current one and not
// before the oldest window kept.
uint32_t rewind_to(rewind_history *history, uint64_t position,
                   filter_state *filter, agc_state *agc,
                   const char **window_input) {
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
  *window_input = history->inputs + slot * history->window_frames *
                                        history->frame_bytes;
  return window.frames;
}

}  // namespace

rewind_history *rewind_history_new(uint32_t window_frames, size_t frame_bytes,
                                   uint16_t channels, uint32_t level_windows) {
  auto *history =
      static_cast<rewind_history *>(calloc(1, sizeof(rewind_history)));
  FATAL_ASSERT(history != NULL);
  history->window_frames = window_frames;
  history->frame_bytes = frame_bytes;
  history->channels = channels;
  history->level_windows = level_windows;
  history->filter_values = static_cast<float *>(calloc(
      kRewindWindows * filter_values_per_window(history), sizeof(float)));
  history->agc_values = static_cast<uint32_t *>(calloc(
      kRewindWindows * agc_values_per_window(history), sizeof(uint32_t)));
  history->inputs = static_cast<char *>(
      calloc(kRewindWindows * size_t{window_frames} * frame_bytes + 1, 1));
  FATAL_ASSERT(history->filter_values != NULL);
  FATAL_ASSERT(history->agc_values != NULL);
  FATAL_ASSERT(history->inputs != NULL);
  return history;
}

void rewind_history_free(rewind_history *history) {
  if (history == NULL) return;
  free(history->filter_values);
  free(history->agc_values);
  free(history->inputs);
  free(history);
}

void rewind_history_set_buffer_frames(rewind_history *history,
                                      uint64_t buffer_frames) {
  history->buffer_frames = buffer_frames;
}

void rewind_history_restart(rewind_history *history) {
  history->started = false;
  history->position = 0;
  history->count = 0;
  history->oldest = 0;
}

uint32_t rewind_history_start_block(rewind_history *history, uint64_t offset,
                                    filter_state *filter, agc_state *agc,
                                    const char **window_input) {
  *window_input = nullptr;
  const uint64_t buffer = history->buffer_frames;
  if (!history->started) {
    // Positions count from where the first block lands, so that a
    // position modulo the buffer size is its ring offset.
    history->started = true;
    history->position = buffer == 0 ? 0 : offset % buffer;
    return 0;
  }
  if (buffer == 0) return 0;
  const uint64_t expected = history->position % buffer;
  const uint64_t landed = offset % buffer;
  if (landed == expected) return 0;
  const uint64_t back = (expected + buffer - landed) % buffer;
  const uint64_t kept =
      history->count == 0
          ? 0
          : history->position - history->windows[history->oldest].position;
  if (back <= kept) {
    return rewind_to(history, history->position - back, filter, agc,
                     window_input);
  }
  history->position += buffer - back;
  return 0;
}

void rewind_history_record_window(rewind_history *history, const char *input,
                                  uint32_t frames, const filter_state *filter,
                                  const agc_state *agc) {
  if (history->count == kRewindWindows) {
    history->oldest = ring_index(history, 1);
    --history->count;
  }
  const uint32_t slot = ring_index(history, history->count);
  ++history->count;
  history->windows[slot] = {history->position, frames};
  save_state(history, slot, filter, agc);
  memcpy(history->inputs + slot * history->window_frames * history->frame_bytes,
         input, static_cast<size_t>(frames) * history->frame_bytes);
}

void rewind_history_advance(rewind_history *history, uint64_t frames) {
  history->position += frames;
}
