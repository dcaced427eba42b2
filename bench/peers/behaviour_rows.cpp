// SPDX-License-Identifier: BSD-3-Clause
#include "behaviour_rows.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "behaviour_signals.h"
#include "pcm_agc_alsa_plugin/parameter_keys.h"
#include "peer_streams.h"
#include "plugin_transfer_stream.h"

namespace agc_bench {
namespace {

// Builds the list of contenders as rows, each joining a label, a sample width, a block size and a
// set of jobs to a function that opens a new stream. Plugin rows come in two steps: plugin_blocks
// reads the parameters out of a configuration file, and plugin_rows repeats one block for each
// transfer size. Peer rows are made straight from settings, either a short fixed list or a full
// search grid. Opening is left to whoever calls a row's `open`, so the functions hold their
// settings by value.
constexpr const char *kPluginType = "agc_alsa_plugin";

// The tests run in order and stop at the first failure, so the comparison sees `value` only once
// it is set. A block with no type, or one that is not a string, counts as no match.
bool has_plugin_type(snd_config_t *top, const std::string &path) {
  snd_config_t *type = nullptr;
  const char *value = nullptr;
  return snd_config_search(top, (path + ".type").c_str(), &type) == 0 &&
         snd_config_get_string(type, &value) == 0 &&
         std::strcmp(value, kPluginType) == 0;
}

unsigned jobs_of(const std::string &name, bool is_example) {
  if (!is_example) return kMicrophone | kPlayback;
  unsigned jobs = 0;
  if (name.find("capture") != std::string::npos) jobs |= kMicrophone;
  if (name.find("playback") != std::string::npos) jobs |= kPlayback;
  // An example whose name has neither word takes both jobs, as does one with both words, so no
  // block ends up without a job.
  return jobs != 0 ? jobs : kMicrophone | kPlayback;
}

std::string row_name(std::string pcm, bool is_example) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. As
  // an example, agc_capture_quiet becomes "capture quiet example".
  if (pcm.rfind("agc_", 0) == 0) pcm.erase(0, 4);
  for (char &c : pcm) {
    if (c == '_') c = ' ';
  }
  return is_example ? pcm + " example" : pcm;
}

std::string peer_label(const SpeexdspSettings &s) {
  char text[96];
  std::snprintf(text, sizeof text, "speexdsp%s, level %.0f, max %d dB",
                s.denoise ? " + denoise" : "", static_cast<double>(s.level),
                s.max_gain_db);
  return text;
}

std::string peer_label(const WebrtcSettings &s) {
  char text[96];
  // The minus sign belongs to the text: the target is held as a positive number, and 21 is shown
  // as -21 dBFS.
  std::snprintf(text, sizeof text, "webrtc %s, -%d dBFS, gain %d dB",
                s.adaptive ? "adaptive" : "fixed", s.target_level_dbfs,
                s.compression_gain_db);
  return text;
}

Row speexdsp_row(const SpeexdspSettings &settings, unsigned jobs) {
  // The peers run at 16 bits in blocks of one window. The settings are copied into the function
  // because the row outlives the argument.
  return {peer_label(settings), 16, kWindowFrames, jobs,
          [settings](const StreamFormat &f) { return open_speexdsp(f, settings); },
          false, {}};
}

Row webrtc_row(const WebrtcSettings &settings, unsigned jobs) {
  return {peer_label(settings), 16, kWindowFrames, jobs,
          [settings](const StreamFormat &f) { return open_webrtc(f, settings); },
          false, {}};
}

}  // namespace

std::vector<PluginBlock> plugin_blocks(const std::string &file, bool is_example) {
  std::vector<PluginBlock> blocks;
  snd_input_t *input = nullptr;
  snd_config_t *top = nullptr;
  // Each step needs the one before it, and the first failure ends the program, so a returned list
  // always comes from a file that was read.
  if (snd_input_stdio_open(&input, file.c_str(), "r") < 0 ||
      snd_config_top(&top) < 0 || snd_config_load(top, input) < 0) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    std::exit(1);
  }
  snd_input_close(input);
  snd_config_t *pcms = nullptr;
  // A file without a pcm section gives an empty list, not an error.
  if (snd_config_search(top, "pcm", &pcms) == 0) {
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, pcms) {
      const char *id = nullptr;
      snd_config_get_id(snd_config_iterator_entry(i), &id);
      const std::string pcm = std::string("pcm.") + id;
      std::string path;
      // The block itself is tried first, then a slave written out inside it. A slave given only as
      // another PCM's name has no type below it and does not match; that PCM is found under its
      // own name if it is in the file.
      if (has_plugin_type(top, pcm)) {
        path = pcm;
      } else if (has_plugin_type(top, pcm + ".slave.pcm")) {
        path = pcm + ".slave.pcm";
      } else {
        continue;
      }
      // The label and jobs come from the outer name even when the parameters sit in the slave,
      // since that is the name clients open.
      PluginBlock block{row_name(id, is_example), jobs_of(id, is_example), {}};
      char message[agc::tuning::kMessageSize];
      // This call gets the file's name and the path found above, not the tree loaded here. A
      // refusal skips this block and the loop goes on.
      if (!pcm_agc_alsa_plugin_parameters_in_file(file.c_str(), path.c_str(),
                                                  block.parameters, message)) {
        std::fprintf(stderr, "%s, %s left out: %s\n", file.c_str(), id, message);
        continue;
      }
      blocks.push_back(block);
    }
  }
  // `id` points into this tree, so it must not be freed before the loop ends. The blocks keep
  // their own copies of the names.
  snd_config_delete(top);
  return blocks;
}

std::vector<Row> plugin_rows(const PluginBlock &block,
                             const std::vector<uint32_t> &transfer_sizes) {
  std::vector<Row> rows;
  for (uint32_t frames : transfer_sizes) {
    // The function captures this local copy, so it stays valid after `block` is gone.
    const agc::parameters parameters = block.parameters;
    // The rows of one block share their name; the transfer size tells them apart.
    rows.push_back({block.name, 32, frames, block.jobs,
                    [parameters](const StreamFormat &f) {
                      return open_plugin_transfer(f, parameters);
                    },
                    true, parameters});
  }
  return rows;
}

// Found by peer_search_rows on both jobs (docs/behaviour-benchmark.md):
// for speexdsp levels 2000 and 4000 and every maximum gain tie, and the
// library's default maximum is kept; webrtc's best differ per job.
std::vector<Row> peer_rows() {
  // Each job gets four of these six rows: both speexdsp rows, and one adaptive and one fixed
  // webrtc row tuned for that job.
  return {
      speexdsp_row({.level = 4000, .max_gain_db = 30}, kMicrophone | kPlayback),
      speexdsp_row({.level = 4000, .max_gain_db = 30, .denoise = true},
                   kMicrophone | kPlayback),
      webrtc_row({.adaptive = true, .target_level_dbfs = 21, .compression_gain_db = 20},
                 kMicrophone),
      webrtc_row({.adaptive = true, .target_level_dbfs = 15, .compression_gain_db = 9},
                 kPlayback),
      webrtc_row({.adaptive = false, .target_level_dbfs = 15, .compression_gain_db = 30},
                 kMicrophone),
      webrtc_row({.adaptive = false, .target_level_dbfs = 21, .compression_gain_db = 30},
                 kPlayback),
  };
}

std::vector<Row> peer_search_rows() {
  std::vector<Row> rows;
  // This grid has 2 x 4 x 3 = 24 rows.
  for (const bool denoise : {false, true}) {
    for (const float level : {2000.0f, 4000.0f, 8000.0f, 16000.0f}) {
      for (const int max_gain : {20, 30, 45}) {
        rows.push_back(speexdsp_row(
            {.level = level, .max_gain_db = max_gain, .denoise = denoise},
            kMicrophone | kPlayback));
      }
    }
  }
  // This one has 2 x 4 x 7 = 56 rows, which makes 80 in all.
  for (const bool adaptive : {true, false}) {
    for (const int target : {3, 9, 15, 21}) {
      for (const int gain : {0, 9, 20, 30, 45, 60, 90}) {
        rows.push_back(webrtc_row({.adaptive = adaptive,
                                   .target_level_dbfs = target,
                                   .compression_gain_db = gain},
                                  kMicrophone | kPlayback));
      }
    }
  }
  return rows;
}

}  // namespace agc_bench
