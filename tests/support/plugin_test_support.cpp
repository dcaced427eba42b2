// SPDX-License-Identifier: BSD-3-Clause
#include "plugin_test_support.h"

#include <dirent.h>
#include <stdlib.h>
#include <errno.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "agc/agc.h"
#include "agc/agc_parameters.h"
#include "alsa_seam.h"
#include "chain/processing_chain.h"
#include "filter/filter.h"

namespace plugin_test {

// Two kinds of helper: some open and configure a real PCM and look at what it logged or left open,
// the others compute the bytes it should produce. Audio starts as stream bytes in test_audio.
// processed splits it into blocks for processed_in_blocks, which turns the bytes into native
// integers, runs the filter and gain control (or the chain, when the levelling is on) and turns
// the result back into stream bytes. Reference runs share no state: each builds its processing
// records and frees them again.
std::string with_plugin_type(const std::string &text) {
  return "pcm_type.agc_alsa_plugin.lib \"" AGC_PLUGIN_PATH "\"\n" + text;
}

// The configuration tree is needed only for the opening: config_from_text leaves it to the caller,
// so it is deleted here whether the open succeeded or not.
int open_pcm(snd_pcm_t **pcm, const std::string &text,
             snd_pcm_stream_t stream, const char *name) {
  snd_config_t *config = config_from_text(with_plugin_type(text));
  const int err = snd_pcm_open_lconf(pcm, name, stream, 0, config);
  snd_config_delete(config);
  return err;
}

// Narrows the full configuration space one parameter at a time; direction 0 makes the rate and the
// period match exactly. The first refusal ends the sequence. It is recorded as a non-fatal
// failure, because gtest's fatal assertions cannot be used in a function that returns a value, and
// the caller sees -EINVAL.
int set_hw_params(snd_pcm_t *pcm, const stream_format &format) {
  snd_pcm_hw_params_t *params = nullptr;
  snd_pcm_hw_params_alloca(&params);
  snd_pcm_hw_params_any(pcm, params);
  snd_pcm_uframes_t period = format.period;
  snd_pcm_uframes_t buffer = format.buffer;
  if (snd_pcm_hw_params_set_access(pcm, params, format.access) < 0 ||
      snd_pcm_hw_params_set_format(pcm, params, format.format) < 0 ||
      snd_pcm_hw_params_set_channels(pcm, params, format.channels) < 0 ||
      snd_pcm_hw_params_set_rate(pcm, params, format.rate, 0) < 0 ||
      snd_pcm_hw_params_set_period_size(pcm, params, period, 0) < 0 ||
      snd_pcm_hw_params_set_buffer_size(pcm, params, buffer) < 0) {
    ADD_FAILURE() << "hardware parameters refused";
    return -EINVAL;
  }
  return snd_pcm_hw_params(pcm, params);
}

// Matches by text alone: one handler report covers every log line with the same text. Lines of
// other priorities are left out, the more severe ones too.
std::vector<std::string> errors_missing_from_the_handler() {
  std::vector<std::string> missing;
  for (const seam::log_line &line : seam::syslog_lines()) {
    if (line.priority != LOG_ERR) continue;
    const auto &reports = seam::alsa_errors();
    if (std::none_of(reports.begin(), reports.end(),
                     [&](const seam::alsa_error &report) {
                       return report.text == line.text;
                     })) {
      missing.push_back(line.text);
    }
  }
  return missing;
}

// Counts directory entries, so ".", ".." and the descriptor opendir itself holds are included.
// Compare the results of two calls rather than reading one as an exact count.
int open_descriptors() {
  int count = 0;
  DIR *dir = opendir("/proc/self/fd");
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// mkdtemp writes the unique name over the six X's in place, so the pattern has to be a modifiable
// string, and dir_ is taken from it only afterwards.
scratch_dir::scratch_dir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "agc-plugin-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch folder";
  dir_ = pattern;
}

scratch_dir::~scratch_dir() { std::filesystem::remove_all(dir_); }

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<char> read_file(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

void write_file(const std::string &path, const void *data, size_t bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(static_cast<const char *>(data),
             static_cast<std::streamsize>(bytes));
}

void write_own_alsa_configuration(const std::string &path) {
  std::ifstream top(std::string(snd_config_topdir()) + "/alsa.conf");
  std::ofstream own(path);
  bool in_hooks = false;
  for (std::string line; std::getline(top, line);) {
    // The one top-level @hooks block, to its closing bracket at the start
    // of a line.
    if (!in_hooks && line.starts_with("@hooks [")) in_hooks = true;
    if (!in_hooks) own << line << '\n';
    // Cleared only after the line was tested for writing, so that the closing bracket is dropped
    // with its block; cleared earlier, it would be left stray in the copy.
    if (in_hooks && line.starts_with("]")) in_hooks = false;
  }
}

namespace {

// Samples as native integers of `bits` bits in memory, and back.
std::vector<char> in_memory(const std::vector<int32_t> &samples,
                            unsigned int bits) {
  // `bits` must be 16 or 32: anything but 16 takes the four-byte path below.
  std::vector<char> bytes(samples.size() * bits / 8);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (bits == 16) {
      const auto sample = static_cast<int16_t>(samples[i]);
      memcpy(&bytes[i * sizeof sample], &sample, sizeof sample);
    } else {
      memcpy(&bytes[i * sizeof samples[i]], &samples[i], sizeof samples[i]);
    }
  }
  return bytes;
}

std::vector<int32_t> from_memory(const std::vector<char> &bytes,
                                 unsigned int bits) {
  std::vector<int32_t> samples(bytes.size() / (bits / 8));
  for (size_t i = 0; i < samples.size(); ++i) {
    if (bits == 16) {
      int16_t sample;
      memcpy(&sample, &bytes[i * sizeof sample], sizeof sample);
      samples[i] = sample;
    } else {
      memcpy(&samples[i], &bytes[i * sizeof samples[i]], sizeof samples[i]);
    }
  }
  return samples;
}

// Channel 0 carries 440 Hz, channel 1 550 Hz, so swapped channels differ. At 48000 Hz a segment is
// 12000 frames: frame 30000 falls in segment 2, level 0.0, and holds only the offset, 327 in 16
// bits (0.01 * 32767, cut to an integer). Peaks stay within 0.71 of full scale, so the cast cannot
// overflow. The rate must be at least 4, or the segment length would be 0 and the division by it
// undefined.
std::vector<int32_t> generate(unsigned int channels, unsigned int rate,
                              size_t frames, double full_scale) {
  // Segments of a quarter second: loud, quiet, silent, loud again.
  const double levels[] = {0.7, 0.01, 0.0, 0.5, 0.001};
  const size_t segment = rate / 4;
  std::vector<int32_t> samples(frames * channels);
  for (size_t frame = 0; frame < frames; ++frame) {
    const double level = levels[(frame / segment) % std::size(levels)];
    for (unsigned int channel = 0; channel < channels; ++channel) {
      const double phase = 2.0 * M_PI * (440.0 + 110.0 * channel) *
                           static_cast<double>(frame) / rate;
      const double value = full_scale * (level * std::sin(phase) + 0.01);
      samples[frame * channels + channel] = static_cast<int32_t>(value);
    }
  }
  return samples;
}

}  // namespace

// Shifts pick the bytes by value, whatever the host's byte order, whereas in_memory copies the
// host's own layout. The 16-bit sample -2 is 0xFFFFFFFE as uint32_t and gives the bytes FE FF.
std::vector<char> stream_bytes(const std::vector<int32_t> &samples,
                               unsigned int bits) {
  const size_t sample_bytes = bits / 8;
  std::vector<char> bytes(samples.size() * sample_bytes);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<uint32_t>(samples[i]);
    for (size_t byte = 0; byte < sample_bytes; ++byte) {
      bytes[i * sample_bytes + byte] = static_cast<char>(value >> (8 * byte));
    }
  }
  return bytes;
}

std::vector<int32_t> native_samples(const std::vector<char> &bytes,
                                    unsigned int bits) {
  const size_t sample_bytes = bits / 8;
  std::vector<int32_t> samples(bytes.size() / sample_bytes);
  for (size_t i = 0; i < samples.size(); ++i) {
    uint32_t value = 0;
    for (size_t byte = 0; byte < sample_bytes; ++byte) {
      value |= uint32_t{static_cast<unsigned char>(bytes[i * sample_bytes + byte])}
               << (8 * byte);
    }
    // The int16_t cast restores the sign: the bytes FE FF were gathered as 65534 and become -2.
    samples[i] = bits == 16 ? static_cast<int16_t>(value)
                            : static_cast<int32_t>(value);
  }
  return samples;
}

std::vector<char> test_audio(unsigned int bits, unsigned int channels,
                             unsigned int rate, size_t frames) {
  return stream_bytes(generate(channels, rate, frames,
                               bits == 16 ? 32767.0 : 2147483647.0),
                      bits);
}

namespace {

// The speech-aware levelling runs only in the chain: each block cut into
// pieces of at most a window from its start, as the plugin's transfer cuts
// it, the windows running on across blocks.
std::vector<char> levelled_in_blocks(const std::vector<char> &input,
                                     unsigned int bits, unsigned int channels,
                                     unsigned int rate,
                                     const std::vector<size_t> &blocks,
                                     const agc::parameters &parameters) {
  agc::chain::stream_records records = agc::chain::new_stream_records(
      rate, static_cast<uint16_t>(bits), static_cast<uint16_t>(channels),
      parameters);
  agc::chain::staging_area staging = agc::chain::new_staging_area(records);
  const std::vector<char> source = in_memory(native_samples(input, bits), bits);
  std::vector<char> output(input.size());
  const size_t frame_bytes = channels * bits / 8;
  size_t done = 0;
  for (size_t block : blocks) {
    for (size_t at = done; at < done + block;) {
      // If the window were 480 frames, a block of 1000 would go in as 480, 480 and 40; the next
      // block then starts a new piece, however short the last one was.
      const auto piece = static_cast<uint32_t>(
          std::min<size_t>(staging.window_frames, done + block - at));
      agc::chain::process_window(records, staging,
                                 source.data() + at * frame_bytes,
                                 output.data() + at * frame_bytes, piece);
      at += piece;
    }
    done += block;
  }
  agc::chain::free_staging_area(staging);
  agc::chain::free_stream_records(records);
  return stream_bytes(from_memory(output, bits), bits);
}

}  // namespace

// The sizes in `blocks` must not add up to more frames than `input` holds, since they alone
// advance the offsets into source and output.
std::vector<char> processed_in_blocks(const std::vector<char> &input,
                                      unsigned int bits, unsigned int channels,
                                      unsigned int rate,
                                      const std::vector<size_t> &blocks,
                                      const agc::parameters &parameters) {
  if (bits == 24) {
    // S24_3LE: processed as the S32_LE samples of the same top 24 bits,
    // whose low byte is dropped on the way out.
    std::vector<char> wide(input.size() / 3 * 4, 0);
    // The bytes 56 34 12 become 00 56 34 12, the 32-bit value 0x12345600, so the sample keeps its
    // sign and its level relative to full scale.
    for (size_t i = 0; i < input.size() / 3; ++i) {
      memcpy(&wide[i * 4 + 1], &input[i * 3], 3);
    }
    // Running itself again at 32 bits takes 24-bit input through the levelling branch below as
    // well.
    const std::vector<char> output =
        processed_in_blocks(wide, 32, channels, rate, blocks, parameters);
    std::vector<char> packed(input.size());
    for (size_t i = 0; i < input.size() / 3; ++i) {
      memcpy(&packed[i * 3], &output[i * 4 + 1], 3);
    }
    return packed;
  }
  if (parameters.levelling) {
    return levelled_in_blocks(input, bits, channels, rate, blocks, parameters);
  }
  pcm_settings *settings = agc_new_pcm_settings(
      rate, static_cast<uint16_t>(bits), static_cast<uint16_t>(channels));
  agc_user_input *user_input = agc::new_user_input(parameters, *settings);
  agc_state *state = agc_new_agc_state(settings->rate);
  filter_state *filter =
      filter_new_filter_state(static_cast<uint16_t>(channels), rate);

  // The signal core's functions take native integers.
  std::vector<char> source = in_memory(native_samples(input, bits), bits);
  std::vector<char> output(input.size());
  const size_t frame_bytes = channels * bits / 8;
  size_t done = 0;
  for (size_t block : blocks) {
    char *in = source.data() + done * frame_bytes;
    // The filter is given no separate output: the gain control reads its input from the same
    // buffer, so the filter has to run first. Both keep their records from block to block, as
    // these are made once before the loop.
    filter_add_IIR_filter(in, filter, static_cast<uint32_t>(block),
                          static_cast<uint16_t>(channels),
                          static_cast<uint16_t>(bits));
    set_automatic_gain(in, output.data() + done * frame_bytes,
                       static_cast<uint32_t>(block), user_input, state,
                       settings);
    done += block;
  }

  filter_free_filter_state(filter);
  agc_free_agc_state(state);
  agc_free_agc_user_input(user_input);
  agc_free_pcm_settings(settings);
  return stream_bytes(from_memory(output, bits), bits);
}

// Ten frames with block_frames 4 become blocks of 4, 4 and 2. block_frames must be above 0, or the
// loop would never advance; empty input gives no blocks and an empty result.
std::vector<char> processed(const std::vector<char> &input, unsigned int bits,
                            unsigned int channels, unsigned int rate,
                            size_t block_frames,
                            const agc::parameters &parameters) {
  const size_t frames = input.size() / (channels * bits / 8);
  std::vector<size_t> blocks;
  for (size_t done = 0; done < frames; done += block_frames) {
    blocks.push_back(std::min(block_frames, frames - done));
  }
  return processed_in_blocks(input, bits, channels, rate, blocks, parameters);
}

}  // namespace plugin_test
