// SPDX-License-Identifier: BSD-3-Clause
// The stream a rewound stream's processing must equal: the frames of every
// block handed over, cut where a rewind that the history can undo went
// back to, and the windows the history keeps, counted as the history
// counts them (the net move between two blocks; a prepare starts afresh).
// Its frames and block sizes are what a reference run takes.
#ifndef AGC_TESTS_SUPPORT_REWIND_MODEL_H
#define AGC_TESTS_SUPPORT_REWIND_MODEL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace rewind_test {

// Cuts a stream of `frames` in `blocks` to its first `frame_count` frames,
// the block the cut falls in shortened.
inline void cut_blocks(std::vector<char> &frames, std::vector<size_t> &blocks,
                       size_t frame_count, size_t frame_bytes) {
  frames.resize(frame_count * frame_bytes);
  size_t kept = 0;
  size_t n = 0;
  while (n < blocks.size() && kept + blocks[n] <= frame_count) {
    kept += blocks[n++];
  }
  blocks.resize(n);
  if (kept < frame_count) blocks.push_back(frame_count - kept);
}

inline constexpr uint32_t kWindowsKept = 32;

// The stream the plugin should have processed, and the history it should
// keep, in the plugin's own count of positions.
class stream_model {
 public:
  stream_model(size_t frame_bytes, uint32_t window_frames, uint64_t buffer)
      : frame_bytes_(frame_bytes),
        window_frames_(window_frames),
        buffer_(buffer) {}

  void rewind(uint64_t frames) { pending_ -= static_cast<int64_t>(frames); }
  void forward(uint64_t frames) { pending_ += static_cast<int64_t>(frames); }
  // A prepare: positions start again where the next block lands.
  void restart() {
    windows_.clear();
    started_ = false;
    pending_ = 0;
  }
  // Whether the net move since the last block may be a whole buffer, which
  // no block can show.
  bool pending_within(int64_t frames, int64_t most) const {
    return pending_ + frames < most && pending_ + frames > -most;
  }
  bool pending_within(int64_t frames) const {
    return pending_within(frames, static_cast<int64_t>(buffer_));
  }

  // Whether the moves since the last block discard processed frames.
  bool discards() const {
    if (!started_ || pending_ >= 0 || windows_.empty()) return false;
    const uint64_t back = static_cast<uint64_t>(-pending_);
    return back <= position_ - windows_.front().position &&
           windows_.back().position + windows_.back().frames >
               position_ - back;
  }

  // A block of `frames` frames of `input` handed to the plugin: the moves
  // before it applied, then its frames added.
  void add(const std::vector<char> &input, size_t frames) {
    if (!started_) {
      started_ = true;
      position_ = 0;
    } else if (pending_ < 0) {
      move_back(static_cast<uint64_t>(-pending_));
    } else {
      position_ += static_cast<uint64_t>(pending_);
    }
    pending_ = 0;
    starts_.push_back(frames_.size() / frame_bytes_);
    frames_.insert(frames_.end(), input.begin(), input.end());
    sizes_.push_back(frames);
    for (size_t done = 0; done < frames; done += window_frames_) {
      if (windows_.size() == kWindowsKept) windows_.pop_front();
      const uint64_t window =
          std::min<uint64_t>(window_frames_, frames - done);
      windows_.push_back({position_, window});
      position_ += window;
    }
  }

  const std::vector<char> &frames() const { return frames_; }
  const std::vector<size_t> &sizes() const { return sizes_; }
  // Where in frames() each block added since the last check starts.
  std::vector<size_t> &starts() { return starts_; }

 private:
  struct window {
    uint64_t position;
    uint64_t frames;
  };

  // A move back by `back` frames: undone when it lands inside the kept
  // windows, else the plugin runs on as after a forward.
  void move_back(uint64_t back) {
    const uint64_t kept =
        windows_.empty() ? 0 : position_ - windows_.front().position;
    if (back > kept) {
      position_ += buffer_ - back;
      return;
    }
    const uint64_t to = position_ - back;
    position_ = to;
    uint64_t cut = 0;
    while (!windows_.empty() &&
           windows_.back().position + windows_.back().frames > to) {
      window &w = windows_.back();
      if (w.position < to) {
        cut += w.position + w.frames - to;
        w.frames = to - w.position;
        break;
      }
      cut += w.frames;
      windows_.pop_back();
    }
    cut_stream(frames_.size() / frame_bytes_ - cut);
  }

  void cut_stream(size_t frame_count) {
    cut_blocks(frames_, sizes_, frame_count, frame_bytes_);
  }

  size_t frame_bytes_;
  uint32_t window_frames_;
  uint64_t buffer_;
  std::vector<char> frames_;
  std::vector<size_t> sizes_;
  std::vector<size_t> starts_;
  std::deque<window> windows_;
  bool started_ = false;
  uint64_t position_ = 0;
  int64_t pending_ = 0;
};

}  // namespace rewind_test

#endif
