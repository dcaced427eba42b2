// SPDX-License-Identifier: BSD-3-Clause
/* The streams the plugin processes, and how it tells alsa-lib so while the
 * hardware parameters are negotiated.
 *
 * The extplug interface restricts only the format and the channel count
 * (its parameter lists); the rate always passes through to the slave
 * unrestricted.  So the formats are declared at open, which lets a plug
 * above the plugin, or any client, choose one of them, and a rate outside
 * the range the filter and the gain control run at is refused as the
 * hardware parameters are set, with the reason, rather than later at
 * prepare. */
#ifndef AGC_PCM_AGC_ALSA_PLUGIN_STREAM_FORMATS_H
#define AGC_PCM_AGC_ALSA_PLUGIN_STREAM_FORMATS_H

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <array>

inline constexpr std::array<unsigned int, 4> kSupportedFormats = {
    SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S24_LE,
    SND_PCM_FORMAT_S24_3LE};

inline bool is_supported_format(snd_pcm_format_t format) {
  for (unsigned int supported : kSupportedFormats) {
    if (static_cast<unsigned int>(format) == supported) return true;
  }
  return false;
}

/* The width of the processing chain's samples for a supported format:
 * 24-bit samples are processed as 32-bit ones (stream_samples.h). */
inline uint16_t chain_bits_of(snd_pcm_format_t format) {
  return format == SND_PCM_FORMAT_S16_LE ? 16 : 32;
}

/* Restricts the new instance's client and slave sides to the supported
 * formats, kept equal (the transfer hands samples through unconverted).
 * Returns 0 or alsa-lib's error, already reported. */
int pcm_agc_alsa_plugin_declare_formats(snd_pcm_extplug_t *ext);

/* Reports a rate outside the supported range; returns 0 or -EINVAL. */
int pcm_agc_alsa_plugin_check_rate(unsigned int rate);

#endif
