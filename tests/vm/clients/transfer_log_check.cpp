// SPDX-License-Identifier: BSD-3-Clause
// Checks what the transfer recorder logged in a client's processes against
// the signal core: for every plugin stream, the destination samples it
// delivered must equal the filter and the gain control run over its source
// samples in the blocks the client's transfers had, from fresh records.
//
// The blocks are taken as alsa-lib handed them.  A block that does not
// start where the last one ended in the ring buffer went back, when the
// client rewound its PCM since the last block, and forward otherwise.  The
// plugin undoes a rewind that lands inside the analysis windows it keeps
// (the last 32, counted from the last prepare): the frames after the new
// position are cut from the stream, as if never written, and those of the
// cut window before it keep the output they were delivered with.  A rewind
// further back is not undone, and the stream runs on, as after a forward;
// such rewinds are counted and reported.  A prepare restarts the ring
// positions; one with other stream parameters starts a new stream.
//
//   transfer_log_check DIR EXAMPLES_DIR [playback|capture]...
//
// prints one line per stream and fails when one differs, or when no stream
// of each direction named has a second of audio or more.  Playback streams
// run with the gain control's parameters of the playback example's PCM
// block, capture streams with the capture example's; given the PipeWire
// example's folder (examples/pipewire), with those of its ALSA PCMs.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <alsa/asoundlib.h>

#include "pcm_agc_alsa_plugin/parameter_keys.h"
#include "plugin_test_support.h"
#include "transfer_log.h"

namespace {

// As many as the plugin keeps.
constexpr size_t kKeptWindows = 32;

// The ALSA PCMs under the PipeWire example's nodes, in its folder.
constexpr const char *kPipewirePcms = "alsa.conf.d/60-agc-pipewire.conf";

struct window {
  uint64_t position;  // in the stream as the plugin counts it
  uint64_t frames;
};

// Frames of a stream whose expected output is not the final reference's:
// delivered from a window that a later rewind cut.
struct delivered {
  size_t first_frame;
  std::vector<char> expected;
};

struct stream {
  transfer_log::record format{};
  agc::parameters parameters;  // the example's of the stream's direction
  std::vector<char> input;
  std::vector<char> output;
  std::vector<size_t> blocks;
  std::vector<delivered> cut_windows;
  std::vector<size_t> seams;  // frames at which rewound streams went on
  size_t transfers = 0;
  size_t smallest = SIZE_MAX;
  size_t largest = 0;
  size_t rewinds = 0;
  uint64_t longest_rewind = 0;
  size_t rewinds_not_undone = 0;
  uint64_t longest_not_undone = 0;
  std::vector<uint64_t> forwards;
  // The plugin's view: whether a block came since the last prepare, where
  // the next frame goes, the windows kept, the last forward's end.
  bool started = false;
  uint64_t position = 0;
  uint64_t forwarded_to = 0;
  std::deque<window> windows;
  bool client_rewound = false;

  unsigned int bits() const {
    return snd_pcm_format_physical_width(
        static_cast<snd_pcm_format_t>(format.format));
  }
  size_t frame_bytes() const { return format.channels * bits() / 8; }
  size_t frames() const { return input.size() / frame_bytes(); }
  std::vector<char> reference() const {
    return plugin_test::processed_in_blocks(input, bits(), format.channels,
                                            format.rate, blocks, parameters);
  }

  void restart() {
    started = false;
    position = 0;
    forwarded_to = 0;
    windows.clear();
    client_rewound = false;
  }

  // Back by `back` frames, inside the kept windows.
  void undo(uint64_t back) {
    const uint64_t to = position - back;
    if (to < forwarded_to) {
      std::fprintf(stderr, "a rewind across a forward is not modelled\n");
      std::exit(2);
    }
    const std::vector<char> before = reference();
    while (!windows.empty() && windows.back().position >= to) {
      windows.pop_back();
    }
    if (!windows.empty() && windows.back().position + windows.back().frames > to) {
      window &cut = windows.back();
      const size_t first = frames() - (position - cut.position);
      const size_t bytes = frame_bytes();
      cut_windows.push_back(
          {first, std::vector<char>(before.begin() + first * bytes,
                                    before.begin() + (first + to - cut.position) * bytes)});
      cut.frames = to - cut.position;
    }
    const size_t kept = frames() - back;
    input.resize(kept * frame_bytes());
    output.resize(kept * frame_bytes());
    for (uint64_t left = back; left > 0;) {
      const uint64_t from_last = std::min<uint64_t>(left, blocks.back());
      blocks.back() -= from_last;
      if (blocks.back() == 0) blocks.pop_back();
      left -= from_last;
    }
    std::erase_if(cut_windows,
                  [kept](const delivered &d) { return d.first_frame >= kept; });
    for (delivered &d : cut_windows) {
      const size_t end = std::min(kept, d.first_frame + d.expected.size() / frame_bytes());
      d.expected.resize((end - d.first_frame) * frame_bytes());
    }
    std::erase_if(seams, [kept](size_t seam) { return seam >= kept; });
    seams.push_back(kept);
    position = to;
    ++rewinds;
    longest_rewind = std::max(longest_rewind, back);
  }

  void add(const transfer_log::record &r, const char *source,
           const char *destination) {
    const uint64_t offset =
        r.stream == SND_PCM_STREAM_PLAYBACK ? r.dst_offset : r.src_offset;
    const uint64_t ring = r.buffer_frames;
    if (!started) {
      started = true;
      position = ring == 0 ? 0 : offset % ring;
      forwarded_to = position;
    } else if (ring > 0 && offset % ring != position % ring) {
      const uint64_t back = (position % ring + ring - offset % ring) % ring;
      const uint64_t kept =
          windows.empty() ? 0 : position - windows.front().position;
      if (client_rewound && back <= kept) {
        undo(back);
      } else {
        if (client_rewound) {
          ++rewinds_not_undone;
          longest_not_undone = std::max(longest_not_undone, back);
        } else {
          forwards.push_back(ring - back);
        }
        position += ring - back;
        forwarded_to = position;
      }
    }
    client_rewound = false;
    for (uint64_t done = 0; done < r.size;) {
      const uint64_t frames = std::min<uint64_t>(r.size - done, (format.rate + 99) / 100);
      if (windows.size() == kKeptWindows) windows.pop_front();
      windows.push_back({position + done, frames});
      done += frames;
    }
    position += r.size;
    const size_t bytes = r.size * frame_bytes();
    input.insert(input.end(), source, source + bytes);
    output.insert(output.end(), destination, destination + bytes);
    if (r.size > 0) blocks.push_back(r.size);
    ++transfers;
    smallest = std::min<size_t>(smallest, r.size);
    largest = std::max<size_t>(largest, r.size);
  }
};

bool same_parameters(const transfer_log::record &a,
                     const transfer_log::record &b) {
  return a.stream == b.stream && a.format == b.format &&
         a.channels == b.channels && a.rate == b.rate;
}

// The parameters of the example PCM of each direction, by snd_pcm_stream_t.
using direction_parameters = std::map<int, agc::parameters>;

std::vector<stream> read_streams(const std::string &dir,
                                 const direction_parameters &parameters) {
  std::vector<std::string> files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name.rfind("transfers.", 0) == 0) files.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  std::vector<stream> done;
  for (const std::string &file : files) {
    std::ifstream in(file, std::ios::binary);
    std::map<uint64_t, stream> open;  // by instance
    transfer_log::record r{};
    while (in.read(reinterpret_cast<char *>(&r), sizeof r)) {
      if (r.kind == transfer_log::kMove) {
        for (auto &[instance, s] : open) {
          if (s.format.stream == r.stream && r.src_offset == 1) {
            s.client_rewound = true;
          }
        }
        continue;
      }
      auto found = open.find(r.instance);
      if (r.kind == transfer_log::kInit) {
        if (found != open.end() && same_parameters(found->second.format, r)) {
          found->second.restart();
          continue;
        }
        if (found != open.end()) {
          done.push_back(std::move(found->second));
          open.erase(found);
        }
        stream s;
        s.format = r;
        s.parameters = parameters.at(r.stream);
        open.emplace(r.instance, std::move(s));
        continue;
      }
      if (found == open.end()) {
        std::fprintf(stderr, "%s: a transfer before any init\n", file.c_str());
        std::exit(2);
      }
      stream &s = found->second;
      std::vector<char> samples(2 * r.size * s.frame_bytes());
      if (!in.read(samples.data(), static_cast<std::streamsize>(samples.size()))) {
        std::fprintf(stderr, "%s: a transfer record cut short\n", file.c_str());
        std::exit(2);
      }
      s.add(r, samples.data(), samples.data() + samples.size() / 2);
    }
    for (auto &entry : open) done.push_back(std::move(entry.second));
  }
  return done;
}

// Sample `index` of little-endian samples of `bits` (16, 24 or 32) bits.
int64_t sample(const std::vector<char> &bytes, size_t index,
               unsigned int bits) {
  const size_t sample_bytes = bits / 8;
  uint32_t word = 0;
  for (size_t byte = 0; byte < sample_bytes; ++byte) {
    word |= uint32_t{static_cast<unsigned char>(
                bytes[index * sample_bytes + byte])}
            << (8 * (4 - sample_bytes + byte));
  }
  return static_cast<int32_t>(word) >> (32 - bits);
}

std::string frame_list(const std::vector<uint64_t> &frames) {
  std::string list;
  for (uint64_t f : frames) list += (list.empty() ? " (" : ", ") + std::to_string(f);
  return list.empty() ? list : list + " frames ahead)";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR EXAMPLES_DIR [playback|capture]...\n",
                 argv[0]);
    return 2;
  }
  direction_parameters parameters;
  const std::string examples = argv[2];
  // The PipeWire example's folder has its own PCMs, the gain control at
  // their top.
  const bool pipewire =
      std::ifstream(examples + "/" + kPipewirePcms).good();
  using pcm_block = std::tuple<int, const char *, const char *>;
  const std::vector<pcm_block> blocks =
      pipewire ? std::vector<pcm_block>{
                     {SND_PCM_STREAM_PLAYBACK, kPipewirePcms,
                      "pcm.agc_pipewire_playback"},
                     {SND_PCM_STREAM_CAPTURE, kPipewirePcms,
                      "pcm.agc_pipewire_capture"}}
               : std::vector<pcm_block>{
                     {SND_PCM_STREAM_PLAYBACK, "60-agc-playback.conf",
                      "pcm.agc_playback.slave.pcm"},
                     {SND_PCM_STREAM_CAPTURE, "60-agc-capture.conf",
                      "pcm.agc_capture.slave.pcm"}};
  for (const auto &[direction, file, block] : blocks) {
    char message[agc::tuning::kMessageSize];
    if (!pcm_agc_alsa_plugin_parameters_in_file((examples + "/" + file).c_str(),
                                                block, parameters[direction],
                                                message)) {
      std::fprintf(stderr, "%s\n", message);
      return 2;
    }
  }
  bool failed = false;
  std::map<int, size_t> seconds;  // the longest stream's, by direction
  for (const stream &s : read_streams(argv[1], parameters)) {
    if (s.transfers == 0) continue;
    std::vector<char> expected = s.reference();
    for (const delivered &d : s.cut_windows) {
      std::copy(d.expected.begin(), d.expected.end(),
                expected.begin() + d.first_frame * s.frame_bytes());
    }
    size_t first = SIZE_MAX;
    int64_t largest = 0;
    for (size_t i = 0; i < expected.size() * 8 / s.bits(); ++i) {
      const int64_t difference = sample(s.output, i, s.bits()) - sample(expected, i, s.bits());
      if (difference == 0) continue;
      if (first == SIZE_MAX) first = i / s.format.channels;
      largest = std::max<int64_t>(largest, std::llabs(difference));
    }
    std::printf(
        "%s %s %u Hz %u ch: %zu frames in %zu transfers of %zu to %zu, "
        "%zu rewinds into the kept windows (longest %llu frames), ",
        snd_pcm_stream_name(static_cast<snd_pcm_stream_t>(s.format.stream)),
        snd_pcm_format_name(static_cast<snd_pcm_format_t>(s.format.format)),
        s.format.rate, s.format.channels, s.frames(), s.transfers, s.smallest,
        s.largest, s.rewinds, static_cast<unsigned long long>(s.longest_rewind));
    if (s.rewinds_not_undone > 0) {
      std::printf("%zu beyond the kept windows (longest %llu frames), ",
                  s.rewinds_not_undone,
                  static_cast<unsigned long long>(s.longest_not_undone));
    }
    std::printf("%zu forwards%s: ", s.forwards.size(), frame_list(s.forwards).c_str());
    if (first == SIZE_MAX) {
      std::printf("identical to the signal core\n");
    } else {
      // The largest difference in the first window after each rewind.
      int64_t at_seams = 0;
      const size_t channels = s.format.channels;
      for (size_t seam : s.seams) {
        const size_t end = std::min(s.frames(), seam + s.format.rate / 100);
        for (size_t i = seam * channels; i < end * channels; ++i) {
          at_seams = std::max<int64_t>(
              at_seams, std::llabs(sample(s.output, i, s.bits()) - sample(expected, i, s.bits())));
        }
      }
      std::printf("differs from the signal core from frame %zu, by up to %lld "
                  "(%lld in the windows after the rewinds)\n",
                  first, static_cast<long long>(largest),
                  static_cast<long long>(at_seams));
      failed = true;
    }
    seconds[s.format.stream] =
        std::max(seconds[s.format.stream], s.frames() / s.format.rate);
  }
  for (int i = 3; i < argc; ++i) {
    const std::string direction = argv[i];
    const int stream = direction == "capture" ? SND_PCM_STREAM_CAPTURE
                                              : SND_PCM_STREAM_PLAYBACK;
    if (seconds[stream] == 0) {
      std::printf("no %s stream of a second or more went through the plugin\n",
                  direction.c_str());
      failed = true;
    }
  }
  return failed ? 1 : 0;
}
