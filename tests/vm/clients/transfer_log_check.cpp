// Checks what the transfer recorder logged in a client's processes against
// the signal core: for every plugin stream, the destination samples it
// delivered must equal the filter and the gain control run over its source
// samples in the blocks the client's transfers had, from fresh records.
//
// A stream's blocks are taken as alsa-lib hands them: a block that starts
// behind where the last one ended in the ring buffer (by at most what was
// written since the last prepare, and less than half the ring) is a
// rewind, and the frames after its start are cut from the stream, as if
// they had never been written; any other jump is a forward, after which
// the stream runs on.  A prepare restarts the ring positions; one with
// other stream parameters starts a new stream.
//
//   transfer_log_check DIR [playback|capture]...
//
// prints one line per stream and fails when one differs, or when no stream
// of each direction named has at least a second of audio.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <alsa/asoundlib.h>

#include "plugin_test_support.h"
#include "transfer_log.h"

namespace {

struct stream {
  transfer_log::record format{};
  std::vector<char> input;
  std::vector<char> output;
  std::vector<size_t> blocks;
  size_t transfers = 0;
  size_t smallest = SIZE_MAX;
  size_t largest = 0;
  size_t rewinds = 0;
  size_t rewound_frames = 0;
  std::vector<uint64_t> forwards;  // frames ahead, each
  // Ring position where the last block ended, and frames since the prepare.
  bool ring_known = false;
  uint64_t ring_end = 0;
  uint64_t since_prepare = 0;

  size_t frame_bytes() const {
    return format.channels * (snd_pcm_format_physical_width(
                                  static_cast<snd_pcm_format_t>(format.format)) /
                              8);
  }
  size_t frames() const { return input.size() / frame_bytes(); }

  void cut(uint64_t frames) {
    input.resize(input.size() - frames * frame_bytes());
    output.resize(output.size() - frames * frame_bytes());
    while (frames > 0) {
      const uint64_t from_last = std::min<uint64_t>(frames, blocks.back());
      blocks.back() -= from_last;
      if (blocks.back() == 0) blocks.pop_back();
      frames -= from_last;
    }
  }

  void add(const transfer_log::record &r, const char *source,
           const char *destination) {
    const uint64_t offset =
        r.stream == SND_PCM_STREAM_PLAYBACK ? r.dst_offset : r.src_offset;
    const uint64_t ring = r.buffer_frames;
    if (ring_known && ring > 0 && offset != ring_end) {
      const uint64_t back = (ring_end + ring - offset) % ring;
      if (back <= since_prepare && back < ring / 2 && back <= frames()) {
        if (getenv("AGC_CHECK_VERBOSE")) std::fprintf(stderr, "rewind %llu at %zu (offset %llu end %llu)\n", (unsigned long long)back, frames(), (unsigned long long)offset, (unsigned long long)ring_end);
        cut(back);
        since_prepare -= back;
        ++rewinds;
        rewound_frames = std::max<size_t>(rewound_frames, back);
      } else {
        if (getenv("AGC_CHECK_VERBOSE")) std::fprintf(stderr, "forward %llu at %zu\n", (unsigned long long)(ring-back), frames());
        forwards.push_back(ring - back);
      }
    }
    const size_t bytes = r.size * frame_bytes();
    input.insert(input.end(), source, source + bytes);
    output.insert(output.end(), destination, destination + bytes);
    if (r.size > 0) blocks.push_back(r.size);
    ++transfers;
    smallest = std::min<size_t>(smallest, r.size);
    largest = std::max<size_t>(largest, r.size);
    ring_known = true;
    ring_end = ring > 0 ? (offset + r.size) % ring : 0;
    since_prepare += r.size;
  }
};

bool same_parameters(const transfer_log::record &a,
                     const transfer_log::record &b) {
  return a.stream == b.stream && a.format == b.format &&
         a.channels == b.channels && a.rate == b.rate;
}

std::vector<stream> read_streams(const std::string &dir) {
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
      auto found = open.find(r.instance);
      if (r.kind == transfer_log::kInit) {
        if (found != open.end() && same_parameters(found->second.format, r)) {
          found->second.ring_known = false;
          found->second.since_prepare = 0;
          found->second.format = r;
          continue;
        }
        if (found != open.end()) {
          done.push_back(std::move(found->second));
          open.erase(found);
        }
        stream s;
        s.format = r;
        open.emplace(r.instance, std::move(s));
        continue;
      }
      if (found == open.end()) {
        std::fprintf(stderr, "%s: a transfer before any init\n", file.c_str());
        std::exit(2);
      }
      stream &s = found->second;
      s.format.buffer_frames = r.buffer_frames;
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

// Sample `index` of a block of the stream's format.
int64_t sample(const std::vector<char> &bytes, size_t index, bool wide) {
  if (wide) {
    int32_t v;
    std::memcpy(&v, bytes.data() + index * 4, 4);
    return v;
  }
  int16_t v;
  std::memcpy(&v, bytes.data() + index * 2, 2);
  return v;
}

std::string forward_list(const std::vector<uint64_t> &forwards) {
  std::string list;
  for (uint64_t frames : forwards) {
    list += (list.empty() ? " (" : ", ") + std::to_string(frames);
  }
  return list.empty() ? list : list + " frames ahead)";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [playback|capture]...\n", argv[0]);
    return 2;
  }
  const std::vector<stream> streams = read_streams(argv[1]);
  bool failed = false;
  std::map<int, size_t> longest;  // frames, by direction
  for (const stream &s : streams) {
    if (s.transfers == 0) continue;
    const auto format = static_cast<snd_pcm_format_t>(s.format.format);
    const unsigned int bits = snd_pcm_format_physical_width(format);
    const std::vector<char> expected = plugin_test::processed_in_blocks(
        s.input, bits, s.format.channels, s.format.rate, s.blocks);
    const size_t channels = s.format.channels;
    size_t first = SIZE_MAX;
    int64_t largest = 0;
    for (size_t i = 0; i < expected.size() * 8 / bits; ++i) {
      const int64_t difference = sample(s.output, i, bits == 32) -
                                 sample(expected, i, bits == 32);
      if (difference == 0) continue;
      if (first == SIZE_MAX) first = i / channels;
      largest = std::max<int64_t>(largest, std::llabs(difference));
    }
    std::printf(
        "%s %s %u Hz %zu ch: %zu frames in %zu transfers of %zu to %zu, "
        "%zu rewinds (longest %zu frames), %zu forwards%s: ",
        snd_pcm_stream_name(static_cast<snd_pcm_stream_t>(s.format.stream)),
        snd_pcm_format_name(format), s.format.rate, channels, s.frames(),
        s.transfers, s.smallest, s.largest, s.rewinds, s.rewound_frames,
        s.forwards.size(), forward_list(s.forwards).c_str());
    if (first == SIZE_MAX) {
      std::printf("identical to the signal core\n");
      longest[s.format.stream] =
          std::max(longest[s.format.stream], s.frames() / s.format.rate);
    } else {
      std::printf("differs from the signal core from frame %zu, by up to %lld\n",
                  first, static_cast<long long>(largest));
      failed = true;
    }
  }
  for (int i = 2; i < argc; ++i) {
    const std::string direction = argv[i];
    const int stream = direction == "capture" ? SND_PCM_STREAM_CAPTURE
                                              : SND_PCM_STREAM_PLAYBACK;
    if (longest[stream] == 0) {
      std::printf("no %s stream of a second or more went through the plugin\n",
                  direction.c_str());
      failed = true;
    }
  }
  return failed ? 1 : 0;
}
