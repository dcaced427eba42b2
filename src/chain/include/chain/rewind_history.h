// SPDX-License-Identifier: BSD-3-Clause
/* Undoing rewinds: a stream's blocks processed at their positions in a
 * ring buffer.  When alsa-lib rewinds the PCM (snd_pcm_rewind; sound
 * servers do it at every stream start and stop), the frames after the new
 * position are written again, and must be processed as if the discarded
 * ones had never been: with the filter and gain state the stream had at
 * that position.
 *
 * The transfer sees no rewind, only where in the slave's ring buffer each
 * block goes (playback) or comes from (capture).  A block that does not
 * start where the last one ended went back or forward in the stream, and
 * the ring offset alone cannot tell a rewind of R frames from a forward of
 * (buffer size - R).  The hardware position tells them apart: it never
 * goes back, and alsa-lib knows how far it is from the block (the frames
 * the stream can take or give, its avail).  Taken as a rewind, the block's
 * position puts the hardware a whole buffer behind where the forward puts
 * it, so a jump back counts as a rewind only when the hardware position
 * it implies is not behind one already seen, and only when it lands inside
 * the windows kept here; anything else is a forward, after which
 * processing simply continues.  Both stay possible only when the hardware
 * would have moved a whole buffer or more between two blocks after a
 * forward; the jump is then taken for a rewind.  A running playback stream
 * that, taken as rewound, would have nothing queued, and that had nothing
 * queued at the last block either beyond the block before it (which the
 * same write handed over when it wrapped around the ring's end), went to a
 * slave that plays what it gets at once, and was forwarded.  One that had
 * frames queued was rewound by all of them, as a sound server does to mix
 * in a new stream.
 *
 * Kept, for each of the last analysis windows processed: its stream
 * position and length, the filter and gain state before it (the
 * levelling's too, for a stream that levels), and its
 * source samples (no more of them than a rewind can reach back, which the
 * ring buffer's size bounds).  A rewind to position p restores the state before the
 * window holding p and processes that window's frames before p again, as
 * a short window, which is exactly what a stream cut at p would have done.
 * Frames already delivered before p stay as they were.
 *
 * The gain state's level histories are not kept whole for every window:
 * the history before a window is the one before the previous window with
 * that window's levels added in front, so one ring of level entries, in
 * the order the windows were measured, holds the histories of all the
 * kept windows.  A restore writes back the valid entries of the history
 * (the filled_windows newest); those beyond them are never read before
 * they are written again.
 *
 * Sized once at init; recording, detection and restoring allocate
 * nothing.  Every function but new_rewind_history accepts a NULL history:
 * a stream that keeps none (by its PCM block, because its ring buffer's
 * size is unknown, or because one window of it would take more than
 * kRewindHistoryMostBytes), whose rewinds are not undone. */
#ifndef AGC_CHAIN_REWIND_HISTORY_H
#define AGC_CHAIN_REWIND_HISTORY_H

#include <cstddef>
#include <cstdint>

#include "agc/agc_parameters.h"
#include "chain/processing_chain.h"

namespace agc::chain {

/* Windows kept unless the PCM block says otherwise (its key
 * rewind_windows): 32 windows of 10 ms, 320 ms when the blocks are at least
 * a window long, beyond the 100 ms or so that sound servers rewind at a
 * stream's start and stop. */
inline constexpr uint32_t kRewindWindows = agc::parameters{}.rewind_windows;

/* The most a history takes: a very wide stream keeps fewer windows, or
 * none when one window would take more. */
inline constexpr size_t kRewindHistoryMostBytes = size_t{4} << 20;

struct rewind_history;

/* A history of at most `windows` (at least 1) windows of the stream of
 * `records`, of the direction `capture`, whose ring buffer holds
 * `buffer_frames` (at least 1) frames: a rewind goes back less than that,
 * so no more source samples are kept than it can reach.  As many windows
 * as fit in kRewindHistoryMostBytes; NULL when not even one does. */
rewind_history *new_rewind_history(const stream_records &records,
                                   uint32_t windows, uint64_t buffer_frames,
                                   bool capture);
void free_rewind_history(rewind_history *history);

/* The ring buffer's size the history was built for (0 for NULL). */
uint64_t rewind_history_buffer_frames(const rewind_history *history);

/* A new start (prepare, reset): positions and windows forgotten. */
void restart_rewind_history(rewind_history *history);

/* What the sound system tells of the stream when a block is handed over:
 * the frames it can take (playback) or give (capture) before the block,
 * and whether it runs.  `known` is false where its positions do not
 * describe the block's side of the stream. */
struct stream_positions {
  bool known;
  bool running;
  uint64_t avail;
};

/* A block of `frames` frames at ring offset `offset`: when it lands inside
 * the kept windows behind the last block's end, where `positions` put the
 * hardware no earlier than it was, the stream was rewound to there, and
 * the records go back to their state at that position (the window the
 * rewind cuts processed again in staging.output, its output thrown away:
 * it was delivered already). */
void start_block(const stream_records &records, const staging_area &staging,
                 rewind_history *history, uint64_t offset, uint64_t frames,
                 const stream_positions &positions);

/* process_staged_window at the history's position, which it moves on: the
 * window is kept first, with the state it starts from. */
agc_window_report process_staged_window(const stream_records &records,
                                        const staging_area &staging,
                                        rewind_history *history, void *output,
                                        uint32_t frames);

/* The same for process_window: `input` is kept, as native samples. */
agc_window_report process_window(const stream_records &records,
                                 const staging_area &staging,
                                 rewind_history *history, const void *input,
                                 void *output, uint32_t frames);

/* Frames that passed unprocessed (the switch off): the position moves on. */
void pass_frames(rewind_history *history, uint64_t frames);

}  // namespace agc::chain

#endif
