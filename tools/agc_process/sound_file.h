// SPDX-License-Identifier: BSD-3-Clause
// Reading and writing sound files through libsndfile, limited to what the
// plugin processes: signed 16-bit, 24-bit or 32-bit integer samples at 8000
// to 192000 Hz, any channel count.
#ifndef AGC_PROCESS_SOUND_FILE_H
#define AGC_PROCESS_SOUND_FILE_H

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

namespace agc_process {

struct SndfileCloser {
  void operator()(SNDFILE *file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Describes a stream in the plugin's terms.
struct StreamFormat {
  uint32_t rate = 0;
  uint16_t bits_per_sample = 0;  // 16 or 32 (24-bit samples: 32)
  uint16_t channels = 0;
  int64_t frames = 0;            // as the file header says
  int sndfile_format = 0;        // container and sample encoding
};

// An input file accepted for processing, or the reason it is not.
struct InputFile {
  SndfileHandle handle;
  StreamFormat format;
  std::string error;  // empty when handle is open
};
// Messages name the file `name` (the path unless given).
InputFile open_input(const std::string &path, const std::string &name = {});

// Opens `path` for writing samples of `format`.  The container follows the
// extension of `type_name` (".raw" gives headerless little-endian samples,
// as ALSA's file plugin writes them); an unknown or missing extension keeps
// the input's container.
struct OutputFile {
  SndfileHandle handle;
  std::string error;
};
OutputFile open_output(const std::string &path, const std::string &type_name,
                       const StreamFormat &format);

// Reads or writes up to `frames` interleaved frames of the stream's width;
// returns the frames transferred.
int64_t read_frames(SNDFILE *file, const StreamFormat &format, void *samples,
                    int64_t frames);
int64_t write_frames(SNDFILE *file, const StreamFormat &format,
                     const void *samples, int64_t frames);

}  // namespace agc_process

#endif
