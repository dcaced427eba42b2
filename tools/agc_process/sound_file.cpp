// SPDX-License-Identifier: BSD-3-Clause
#include "sound_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/sample_rates.h"

namespace agc_process {

namespace {

// Opens sound files through libsndfile and moves interleaved frames in and out of them. open_input
// turns a path away at the first check it fails, or translates the file's header into a
// StreamFormat. open_output takes such a StreamFormat, so the new file keeps the input's rate,
// channels and sample encoding while its container may differ. read_frames and write_frames pick
// the short or int calls from bits_per_sample, so the caller's buffer must have that width.
std::string subtype_name(int format) {
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 &&
      info.name != nullptr) {
    return info.name;
  }
  return "unknown sample format";
}

// The dot is dropped and the rest lower-cased: "Take.WAV" gives "wav", and a name without an
// extension gives an empty string.
std::string lower_extension(const std::string &path) {
  std::string extension = std::filesystem::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // std::tolower is undefined for negative values other than EOF, so characters are taken as
  // unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension;
}

// The major format libsndfile registers for a file name extension, or 0.
int major_format_for_extension(const std::string &extension) {
  if (extension.empty()) return 0;
  if (extension == "raw" || extension == "pcm") return SF_FORMAT_RAW;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    // The format field goes in as a table index and comes back as the major format's code, which
    // is the value returned on a match.
    info.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
    if (info.extension != nullptr && extension == info.extension) {
      return info.format;
    }
  }
  // Tried only after the registered extensions, so this short spelling never overrides one of
  // them.
  if (extension == "aif") return SF_FORMAT_AIFF;
  return 0;
}

}  // namespace

// A rejection after sf_open also resets the handle, so a non-empty error always comes with a null
// handle.
InputFile open_input(const std::string &path, const std::string &name) {
  InputFile input;
  const std::string &shown = name.empty() ? path : name;
  // Given an error_code, the filesystem calls return false on failure instead of throwing.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    input.error = shown + ": is a directory, not a sound file";
    return input;
  }
  if (!std::filesystem::exists(path, error)) {
    input.error = shown + ": no such file";
    return input;
  }
  SF_INFO info{};
  input.handle.reset(sf_open(path.c_str(), SFM_READ, &info));
  if (!input.handle) {
    // Without a handle to ask, sf_strerror(nullptr) describes the open that has just failed.
    input.error = shown + ": not a sound file libsndfile can read (" +
                  sf_strerror(nullptr) + ")";
    return input;
  }
  // The mask removes the container and byte-order bits, so 16-bit WAV and 16-bit FLAC both compare
  // equal to SF_FORMAT_PCM_16.
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  if (subtype != SF_FORMAT_PCM_16 && subtype != SF_FORMAT_PCM_24 &&
      subtype != SF_FORMAT_PCM_32) {
    input.error = shown + ": samples are " + subtype_name(info.format) +
                  "; only signed 16-bit, 24-bit or 32-bit integer samples "
                  "are processed (S16_LE, S24_3LE, S32_LE)";
    input.handle.reset();
    return input;
  }
  // The sign is tested first because the cast would turn a negative rate into a large positive
  // one.
  if (info.samplerate <= 0 ||
      !agc::is_supported_rate(static_cast<uint32_t>(info.samplerate))) {
    input.error = shown + ": sample rate " + std::to_string(info.samplerate) +
                  " Hz is not supported; supported rates are " +
                  std::to_string(agc::kLowestRate) + " to " +
                  std::to_string(agc::kHighestRate) + " Hz";
    input.handle.reset();
    return input;
  }
  // 65535 is the most the uint16_t channels field can hold; 65536 would become 0 in the cast
  // below.
  if (info.channels < 1 || info.channels > 65535) {
    input.error = shown + ": unsupported channel count " +
                  std::to_string(info.channels);
    input.handle.reset();
    return input;
  }
  input.format.rate = static_cast<uint32_t>(info.samplerate);
  // libsndfile reads and writes 24-bit samples as 32-bit ones (times 256,
  // and back by a shift right by 8), as the plugin processes them.
  input.format.bits_per_sample = subtype == SF_FORMAT_PCM_16 ? 16 : 32;
  input.format.channels = static_cast<uint16_t>(info.channels);
  input.format.frames = info.frames;
  input.format.sndfile_format = info.format;
  return input;
}

OutputFile open_output(const std::string &path, const std::string &type_name,
                       const StreamFormat &format) {
  OutputFile output;
  const int subtype = format.sndfile_format & SF_FORMAT_SUBMASK;
  int major = major_format_for_extension(lower_extension(type_name));
  if (major == 0) major = format.sndfile_format & SF_FORMAT_TYPEMASK;
  SF_INFO info{};
  info.samplerate = static_cast<int>(format.rate);
  info.channels = format.channels;
  // The file's own subtype is used, not bits_per_sample: a 24-bit WAV input with the type name
  // "out.aif" gives AIFF with 24-bit samples, although the buffers hold 32-bit ones.
  info.format = major | subtype;
  // Headerless data cannot record its byte order, so it is fixed here.
  if (major == SF_FORMAT_RAW) info.format |= SF_ENDIAN_LITTLE;
  // Checking before sf_open reports an impossible pairing without creating or truncating the file
  // at path.
  if (!sf_format_check(&info)) {
    output.error = type_name + ": this file type cannot hold " +
                   subtype_name(format.sndfile_format) + " samples";
    return output;
  }
  output.handle.reset(sf_open(path.c_str(), SFM_WRITE, &info));
  if (!output.handle) {
    output.error = type_name + ": cannot write (" +
                   std::string(sf_strerror(nullptr)) + ")";
  }
  return output;
}

// A frame is one sample for each channel: 1024 stereo frames need room for 2048 values.
int64_t read_frames(SNDFILE *file, const StreamFormat &format, void *samples,
                    int64_t frames) {
  return format.bits_per_sample == 16
             ? sf_readf_short(file, static_cast<short *>(samples), frames)
             : sf_readf_int(file, static_cast<int *>(samples), frames);
}

int64_t write_frames(SNDFILE *file, const StreamFormat &format,
                     const void *samples, int64_t frames) {
  return format.bits_per_sample == 16
             ? sf_writef_short(file, static_cast<const short *>(samples),
                               frames)
             : sf_writef_int(file, static_cast<const int *>(samples), frames);
}

}  // namespace agc_process
