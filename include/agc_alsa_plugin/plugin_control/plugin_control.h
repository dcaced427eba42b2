// SPDX-License-Identifier: BSD-3-Clause
/* The run-time switch: collecting the `control` configuration blocks,
 * finding or creating their control elements on the sound card, and reading
 * the "tovi agc enabled" element once per period.
 *
 * Both lists are arrays of owned pointers terminated by NULL, grown by one
 * slot per append; an append may move the array. */
#ifndef AGC_PLUGIN_CONTROL_PLUGIN_CONTROL_H
#define AGC_PLUGIN_CONTROL_PLUGIN_CONTROL_H

#include <stdbool.h>

#include <alsa/asoundlib.h>

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One control element and what reading it needs; every field is owned. */
typedef struct user_control {
  snd_ctl_elem_value_t *value;
  snd_ctl_elem_id_t *id;
  snd_ctl_elem_info_t *info;
  snd_ctl_t *ctl; /* NULL until opened */
} user_control;

/* Configuration list: deep copies of `control` nodes. */
AGC_API snd_config_t **plugin_control_new_config_list(void);
AGC_API snd_config_t **plugin_control_add_config(snd_config_t **configs,
                                                 snd_config_t *config);
AGC_API void plugin_control_free_config_list(snd_config_t **configs);

/* Control elements, one per configuration node. */
AGC_API user_control **plugin_control_new_user_control_list(void);
/* Finds or creates the element of every node of configs on its card (the
 * stream's card through pcm when a node names none) and appends its record
 * through user_controls.  Returns 0 or a negative error code, already
 * logged; records appended before a failure stay in the list. */
AGC_API int plugin_control_load_user_controls(snd_config_t **configs,
                                              snd_pcm_t *pcm,
                                              user_control ***user_controls);
AGC_API void plugin_control_free_user_control_list(
    user_control **user_controls);

/* Sets *enabled from member 0 of every "tovi agc enabled" element, in list
 * order, so the last one decides; leaves it untouched when there is none.
 * Returns 0 or the negative code of a failed read. */
AGC_API int plugin_control_read_user_control_values(
    bool *enabled, user_control **user_controls);

#ifdef __cplusplus
}
#endif

#endif
