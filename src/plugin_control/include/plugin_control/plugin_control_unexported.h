// SPDX-License-Identifier: BSD-3-Clause
/* Functions of the plugin_control module that the shared object does not
 * export: shared with the plugin's glue and the unit tests. */
#ifndef AGC_PLUGIN_CONTROL_PLUGIN_CONTROL_UNEXPORTED_H
#define AGC_PLUGIN_CONTROL_PLUGIN_CONTROL_UNEXPORTED_H

#include "plugin_control/plugin_control.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The only element the plugin creates, and the only one it reads. */
#define PLUGIN_CONTROL_SWITCH_NAME "tovi agc enabled"

/* Appends `config` itself, with a reference taken, instead of a copy: for
 * a list freed while the tree that holds the node is alive, as the entry
 * point's is.  Freeing the list drops the reference and leaves the node in
 * its tree.  Constant time, where alsa-lib's deep copy of a compound takes
 * time quadratic in its number of keys. */
snd_config_t **plugin_control_add_config_reference(snd_config_t **configs,
                                                   snd_config_t *config);

/* Fills ctl_id from a `control` configuration node and reports the card the
 * node names (-1 when it names none) and the member count of the element to
 * create.  Failures are reported through snd_lib_error; returns 0 or a
 * negative error code. */
int plugin_control_parse_control_id(snd_config_t *conf,
                                    snd_ctl_elem_id_t *ctl_id, int *cardp,
                                    int *cchannels);

/* Reads the switch as plugin_control_read_user_control_values does, but a
 * run of failed reads logs only its first failure and then every
 * PLUGIN_CONTROL_FAILED_READS_PER_LOG-th one: *failed_reads counts the run,
 * and a successful read ends it. */
#define PLUGIN_CONTROL_FAILED_READS_PER_LOG 1000u
int plugin_control_read_switch(bool *enabled, user_control **user_controls,
                               unsigned int *failed_reads);

/* A zero-filled record; never returns NULL. */
user_control *plugin_control_new_user_control(void);
/* Releases the containers, the control handle when open, then the record;
 * accepts NULL. */
void plugin_control_free_user_control(user_control *user_control);
/* Appends the record to the list *list, which may move. */
void plugin_control_add_user_control(user_control ***list,
                                     user_control *user_control);

#ifdef __cplusplus
}
#endif

#endif
