// SPDX-License-Identifier: BSD-3-Clause
/* The gain control's parameters as keys of the plugin's PCM block, read
 * from alsa-lib's configuration nodes into the shared vocabulary's checks.
 * C++ only: never crosses the C boundary. */
#ifndef AGC_PCM_AGC_ALSA_PLUGIN_PARAMETER_KEYS_H
#define AGC_PCM_AGC_ALSA_PLUGIN_PARAMETER_KEYS_H

#include <alsa/asoundlib.h>

#include "tuning/parameter_vocabulary.h"

enum class parameter_key_result { not_a_parameter, stored, refused };

/* Stores the value of `entry`, whose key is `key`, into `parameters` when
 * the key names a parameter; a refused value leaves the reason in
 * `message` and `parameters` as they were. */
parameter_key_result pcm_agc_alsa_plugin_read_parameter_key(
    snd_config_t *entry, const char *key,
    agc::parameters &parameters,
    char (&message)[agc::tuning::kMessageSize]);

/* The parameters a plugin block of a configuration file gives, such as
 * "pcm.agc_capture.slave.pcm" of an example file: its parameter keys read
 * and checked as the open reads them, its other keys left alone, the
 * plugin's values for the keys it does not set.  False, with the reason in
 * `message`, when the file or the block cannot be read or a value is
 * refused; for programs that run the plugin's processing as a
 * configuration would. */
bool pcm_agc_alsa_plugin_parameters_in_file(
    const char *file, const char *block_path, agc::parameters &parameters,
    char (&message)[agc::tuning::kMessageSize]);

#endif
