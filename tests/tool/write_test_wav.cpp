// SPDX-License-Identifier: BSD-3-Clause
// Writes a short sound file of a given rate and sample encoding, for the
// tests of what the offline tool reads and refuses: write_test_wav PATH RATE
// ENCODING with ENCODING one of u8, pcm16, pcm24, float.  A PATH ending in
// .flac gives a FLAC file, any other a WAV file, of the same samples.
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_test_wav PATH RATE ENCODING\n");
    return 2;
  }
  const struct {
    const char *name;
    int subtype;
  } encodings[] = {{"u8", SF_FORMAT_PCM_U8},
                   {"pcm16", SF_FORMAT_PCM_16},
                   {"pcm24", SF_FORMAT_PCM_24},
                   {"float", SF_FORMAT_FLOAT}};
  int subtype = 0;
  for (const auto &encoding : encodings) {
    if (std::strcmp(argv[3], encoding.name) == 0) subtype = encoding.subtype;
  }
  if (subtype == 0) {
    std::fprintf(stderr, "write_test_wav: unknown encoding %s\n", argv[3]);
    return 2;
  }
  SF_INFO info{};
  info.samplerate = std::atoi(argv[2]);
  info.channels = 1;
  const size_t length = std::strlen(argv[1]);
  const bool flac = length >= 5 && std::strcmp(argv[1] + length - 5, ".flac") == 0;
  info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | subtype;
  SNDFILE *file = sf_open(argv[1], SFM_WRITE, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "write_test_wav: %s\n", sf_strerror(nullptr));
    return 1;
  }
  std::vector<short> samples(4800);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<short>((i % 96) * 100 - 4800);
  }
  const bool written =
      sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())) ==
      static_cast<sf_count_t>(samples.size());
  return sf_close(file) == 0 && written ? 0 : 1;
}
