// SPDX-License-Identifier: BSD-3-Clause
/* Reporting why the open or the init refuses a PCM.  The reason goes to
 * the system log, as every diagnostic of the plugin does, and through
 * alsa-lib's error handler too, which by default prints it on the
 * application's standard error: on a device without a system log daemon
 * the user would otherwise see no more than "Invalid argument".
 *
 * The format must be a string literal: it is handed on unchanged to both,
 * so that no text of the configuration can ever act as a format. */
#ifndef AGC_PCM_AGC_ALSA_PLUGIN_PLUGIN_REFUSAL_H
#define AGC_PCM_AGC_ALSA_PLUGIN_PLUGIN_REFUSAL_H

#include <alsa/asoundlib.h>
#include <syslog.h>

#define PLUGIN_REFUSAL(...)                                           \
  do {                                                                \
    syslog(LOG_ERR, __VA_ARGS__);                                     \
    snd_lib_error(__FILE_NAME__, __LINE__, __func__, 0, __VA_ARGS__); \
  } while (0)

#endif
