// SPDX-License-Identifier: BSD-3-Clause
#include "chain/rewind_history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "agc/state_snapshot.h"
#include "common/fatal_assert.h"
#include "filter/filter_history.h"
#include "levelling/speech_levelling.h"

namespace agc::chain {

namespace {

struct kept_window {
  uint64_t position;  // of its first frame in the stream
  uint32_t frames;
  // Ring index just past the newest level entry before the window.
  uint32_t levels_end;
  gain_scalars scalars;  // the gain control's, before the window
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
  bool levelling;  // whether the stream levels (its state is kept too)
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
  // Whether the stream, running, has had frames queued to play (or,
  // capturing, room left to capture) at a block since the start, beyond
  // those of the block before it, which the same write may have handed
  // over just before: its slave does not play what it gets at once.
  bool keeps_queue;
  uint64_t last_frames;  // of the last block
  uint32_t count;     // windows kept
  uint32_t oldest;    // ring index of the oldest window kept
  kept_window *windows;
  levelling::state *levelling_states;  // per window, for a levelled stream
  float *filter_values;  // per window: the filter's running state
  level_entry *levels;   // the level ring, in the order windows were measured
  char *inputs;          // the kept windows' source samples
};

namespace {

size_t filter_values_per_window(const rewind_history *history) {
  return filter::history_values(history->channels);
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

// The window's levels end one entry after the previous window's, which
// the previous window added; with no window kept before it, the whole
// history goes into the ring.
uint32_t save_levels(rewind_history *history, const agc_state &agc) {
  const uint32_t filled = scalars_of(agc).filled_windows;
  if (history->count == 0) {
    for (uint32_t age = 0; age < filled; ++age) {
      history->levels[level_index(history, 0, age)] = level_at(agc, age);
    }
    return 0;
  }
  const kept_window &previous =
      history->windows[ring_index(history, history->count - 1)];
  const uint32_t end = (previous.levels_end + 1) % history->level_slots;
  if (filled > 0) history->levels[level_index(history, end, 0)] = level_at(agc, 0);
  return end;
}

void save_state(rewind_history *history, kept_window &window, uint32_t slot,
                const stream_records &records) {
  filter::save_history(
      *records.filter_state, history->channels,
      history->filter_values + slot * filter_values_per_window(history));
  window.levels_end = save_levels(history, *records.agc_state);
  window.scalars = scalars_of(*records.agc_state);
  if (history->levelling) {
    history->levelling_states[slot] = records.levelling->state;
  }
}

void restore_state(const rewind_history *history, uint32_t slot,
                   const stream_records &records) {
  filter::restore_history(
      *records.filter_state, history->channels,
      history->filter_values + slot * filter_values_per_window(history));
  const kept_window &window = history->windows[slot];
  agc_state &agc = *records.agc_state;
  restore_scalars(agc, window.scalars);
  for (uint32_t age = 0; age < window.scalars.filled_windows; ++age) {
    restore_level(agc, age,
                  history->levels[level_index(history, window.levels_end, age)]);
  }
  if (history->levelling) {
    records.levelling->state = history->levelling_states[slot];
  }
}

// Puts the stream back to `position`, behind the current one and not
// before the oldest window kept.
uint32_t rewind_to(rewind_history *history, uint64_t position,
                   const stream_records &records, void *window_input) {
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
  restore_state(history, slot, records);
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
                    uint64_t frames, const stream_positions &positions) {
  const int64_t start = static_cast<int64_t>(position);
  const int64_t buffer = static_cast<int64_t>(history->buffer_frames);
  const int64_t moved = static_cast<int64_t>(
      positions.known ? positions.avail : frames);
  return history->capture ? start + moved : start + moved - buffer;
}

// Frames queued at a block that continues the last one count only beyond
// that block's: a write that wraps around the ring's end hands over its
// second part with its first one queued, even to a slave that plays what
// it gets at once.
void note_queue(rewind_history *history, uint64_t frames,
                const stream_positions &positions, bool continues) {
  const uint64_t handed = continues ? history->last_frames : 0;
  if (positions.known && positions.running &&
      positions.avail + handed < history->buffer_frames) {
    history->keeps_queue = true;
  }
  history->last_frames = frames;
}

void note_hardware(rewind_history *history, uint64_t position,
                   uint64_t frames, const stream_positions &positions) {
  history->running = positions.running;
  history->hardware = std::max(
      history->hardware, hardware_at(history, position, frames, positions));
}

// Whether a block that starts at `position`, behind where the last one
// ended, was rewound to rather than forwarded to a buffer further on.  A
// rewind goes no further back than the hardware: a played frame cannot be
// written again, nor a frame overwritten by the capture read again.
bool is_rewind(const rewind_history *history, uint64_t position,
               uint64_t frames, const stream_positions &positions) {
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
  // nothing queued to play or the whole buffer captured, on a slave that
  // has never kept frames queued while running: the slave plays or
  // captures a buffer at once, which leaves nothing to rewind, and the
  // stream was forwarded.  Not so for a stream that starts in between,
  // which such a slave plays to its end at the start, nor on a slave that
  // keeps frames queued: a sound server rewinds all it queued to mix in a
  // new stream.
  return !positions.running || !history->running || history->keeps_queue ||
         positions.avail < history->buffer_frames;
}

// Offsets in the one block that holds a history: the record, then the
// arrays in order of alignment.
static_assert(sizeof(rewind_history) % alignof(kept_window) == 0 &&
              alignof(kept_window) >= alignof(levelling::state) &&
              sizeof(kept_window) % alignof(levelling::state) == 0 &&
              sizeof(levelling::state) % alignof(float) == 0 &&
              alignof(level_entry) == alignof(float));
struct history_layout {
  size_t windows, levelling_states, filter_values, levels, inputs, bytes;
};

history_layout layout_of(const rewind_history &history) {
  history_layout layout{};
  layout.windows = sizeof(rewind_history);
  layout.levelling_states =
      layout.windows + history.capacity * sizeof(kept_window);
  layout.filter_values =
      layout.levelling_states +
      (history.levelling ? history.capacity * sizeof(levelling::state) : 0);
  layout.levels =
      layout.filter_values +
      history.capacity * filter_values_per_window(&history) * sizeof(float);
  layout.inputs = layout.levels + history.level_slots * sizeof(level_entry);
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

rewind_history *new_rewind_history(const stream_records &records,
                                   uint32_t windows, uint64_t buffer_frames,
                                   bool capture) {
  FATAL_ASSERT(windows > 0 && buffer_frames > 0);
  const pcm_settings &settings = *records.pcm_settings;
  rewind_history shape{};
  shape.window_frames = records.agc_state->window_length;
  shape.frame_bytes = static_cast<size_t>(settings.channels) *
                      (settings.bits_per_sample == 32 ? 4u : 2u);
  shape.channels = settings.channels;
  shape.level_windows = records.agc_state->num_windows;
  shape.buffer_frames = buffer_frames;
  shape.capture = capture;
  shape.levelling = records.levelling != nullptr;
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
  history->levelling_states =
      static_cast<levelling::state *>(at(layout.levelling_states));
  history->filter_values = static_cast<float *>(at(layout.filter_values));
  history->levels = static_cast<level_entry *>(at(layout.levels));
  history->inputs = static_cast<char *>(at(layout.inputs));
  return history;
}

void free_rewind_history(rewind_history *history) { free(history); }

uint64_t rewind_history_buffer_frames(const rewind_history *history) {
  return history == NULL ? 0 : history->buffer_frames;
}

void restart_rewind_history(rewind_history *history) {
  if (history == NULL) return;
  history->started = false;
  history->keeps_queue = false;
  history->position = 0;
  history->count = 0;
  history->oldest = 0;
}

namespace {

// Where a block starts, as a position in the stream; returns the frames of
// the window to process again after a rewind, whose source samples it
// copies to `window_input`, room for a window.
uint32_t place_block(rewind_history *history, uint64_t offset, uint64_t frames,
                     const stream_positions &positions,
                     const stream_records &records, void *window_input) {
  const uint64_t buffer = history->buffer_frames;
  if (!history->started) {
    // Positions count from where the first block lands, so that a
    // position modulo the buffer size is its ring offset.
    history->started = true;
    history->position = offset % buffer;
    history->hardware = hardware_at(history, history->position, frames,
                                    positions);
    history->running = positions.running;
    note_queue(history, frames, positions, false);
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
    note_queue(history, frames, positions, false);
    note_hardware(history, history->position - back, frames, positions);
    return rewind_to(history, history->position - back, records,
                     window_input);
  }
  if (back > 0) history->position += buffer - back;
  note_queue(history, frames, positions, back == 0);
  note_hardware(history, history->position, frames, positions);
  return 0;
}

// Keeps the window about to be processed: the state before it, and
// returns where its source samples of `frames` frames at the current
// position go, which the chain copies them to as it filters them.
source_copy record_window(rewind_history *history, uint32_t frames,
                          const stream_records &records) {
  if (history->count == history->capacity) {
    history->oldest = ring_index(history, 1);
    --history->count;
  }
  const uint32_t slot = ring_index(history, history->count);
  kept_window &window = history->windows[slot];
  window.position = history->position;
  window.frames = frames;
  save_state(history, window, slot, records);
  ++history->count;
  const sample_runs kept = samples_of(history, slot, window.position, frames);
  return {kept.first,
          static_cast<uint32_t>(kept.first_bytes / history->frame_bytes),
          history->inputs, history->frame_bytes};
}

}  // namespace

void start_block(const stream_records &records, const staging_area &staging,
                 rewind_history *history, uint64_t offset, uint64_t frames,
                 const stream_positions &positions) {
  if (history == NULL) return;
  const uint32_t again = place_block(history, offset, frames, positions,
                                     records, staging.input);
  process_staged_window(records, staging, staging.output, again);
}

agc_window_report process_window(const stream_records &records,
                                 const staging_area &staging,
                                 rewind_history *history, const void *input,
                                 void *output, uint32_t frames) {
  source_copy copy{};
  if (history != NULL) copy = record_window(history, frames, records);
  const agc_window_report report = process_window(
      records, staging, input, output, frames,
      history != NULL ? &copy : nullptr);
  pass_frames(history, frames);
  return report;
}

agc_window_report process_staged_window(const stream_records &records,
                                        const staging_area &staging,
                                        rewind_history *history, void *output,
                                        uint32_t frames) {
  return process_window(records, staging, history, staging.input, output,
                        frames);
}

void pass_frames(rewind_history *history, uint64_t frames) {
  if (history == NULL) return;
  history->position += frames;
}

}  // namespace agc::chain
