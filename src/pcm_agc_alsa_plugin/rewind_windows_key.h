// SPDX-License-Identifier: BSD-3-Clause
/* The PCM block's key `rewind_windows`: how many analysis windows the
 * rewind history keeps, 0 to keep none (rewinds are then not undone and
 * the history takes no memory). */
#ifndef AGC_PCM_AGC_ALSA_PLUGIN_REWIND_WINDOWS_KEY_H
#define AGC_PCM_AGC_ALSA_PLUGIN_REWIND_WINDOWS_KEY_H

#include <alsa/asoundlib.h>
#include <stddef.h>
#include <stdint.h>

inline constexpr const char kRewindWindowsKey[] = "rewind_windows";

/* Room for the refusal message. */
inline constexpr size_t kRewindWindowsMessageSize = 128;

/* Stores the value of `entry` into *windows; false, with the reason in
 * `message` (the value as the configuration gave it and the range), for
 * anything but an integer from 0 to kRewindWindows. */
bool read_rewind_windows(snd_config_t *entry, uint32_t *windows,
                         char (&message)[kRewindWindowsMessageSize]);

#endif
