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

/* The element that shows the gain (the PCM block's show_gain): an integer
 * of one member, the gain in tenths of a dB within the range below, with a
 * dB scale that mixers show; on the switch's card, with the switch's
 * interface, index, device and subdevice.  The stream that shows its gain
 * there keeps it locked, which leaves it read-only to every other client.
 * ctl is the switch record's handle, not owned. */
#define PLUGIN_CONTROL_GAIN_NAME "tovi agc gain"
#define PLUGIN_CONTROL_GAIN_TENTHS_MIN (-1200)
#define PLUGIN_CONTROL_GAIN_TENTHS_MAX 1200
typedef struct gain_element {
  snd_ctl_t *ctl;
  snd_ctl_elem_id_t *id;
  snd_ctl_elem_value_t *value;
  long shown;                 /* the value last written */
  unsigned int failed_writes; /* only the first is logged */
} gain_element;

/* Finds or adds the gain element beside the first switch of the list, shows
 * 0 dB on it and takes its lock.  *element is NULL when another stream holds
 * the element (logged: this stream's gain is not shown).  Returns 0 or a
 * negative error code, logged; a list without a switch is -EINVAL. */
int plugin_control_load_gain_element(user_control **user_controls,
                                     gain_element **element);
/* Releases the containers and the record; accepts NULL. */
void plugin_control_free_gain_element(gain_element *element);
/* Writes `tenths` (clamped to the range) when it differs from what the
 * element shows: at most one element write.  Returns 0 or the write's
 * error. */
int plugin_control_show_gain(gain_element *element, long tenths);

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
