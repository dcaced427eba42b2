// SPDX-License-Identifier: BSD-3-Clause
// The per-period read of the switch.  Runs on the audio path: one name
// comparison per record and one element read per switch (two when the
// element has been replaced), nothing else.
#include <errno.h>
#include <string.h>
#include <syslog.h>

#include "plugin_control/plugin_control_unexported.h"

namespace {

// The kernel fills the element's numeric id into the value container on
// the first read, and later reads look the element up by that number.  When
// another client removes the element and adds it again, the new one has a
// new number: reading by the identity from the configuration (interface,
// name, index, device, subdevice, with no number) finds it.
int read_element(user_control *control) {
  int err = snd_ctl_elem_read(control->ctl, control->value);
  if (err == -ENOENT) {
    snd_ctl_elem_value_set_id(control->value, control->id);
    err = snd_ctl_elem_read(control->ctl, control->value);
  }
  return err;
}

// The first failure of a run, and then one in every so many.
bool is_logged(unsigned int failures) {
  return failures % PLUGIN_CONTROL_FAILED_READS_PER_LOG == 1;
}

int read_switches(bool *enabled, user_control **user_controls,
                  unsigned int *failed_reads) {
  for (user_control **entry = user_controls; *entry != NULL; ++entry) {
    user_control *control = *entry;
    // Elements found under other names stay in the list but are not the
    // switch.
    if (strcmp(snd_ctl_elem_info_get_name(control->info),
               PLUGIN_CONTROL_SWITCH_NAME) != 0) {
      continue;
    }
    const int err = read_element(control);
    if (err < 0) {
      if (failed_reads == NULL || is_logged(++*failed_reads)) {
        syslog(LOG_ERR, "Unable to read control handle %s: %s",
               PLUGIN_CONTROL_SWITCH_NAME, snd_strerror(err));
      }
      return err;
    }
    *enabled = snd_ctl_elem_value_get_boolean(control->value, 0) != 0;
  }
  if (failed_reads != NULL) *failed_reads = 0;
  return 0;
}

}  // namespace

extern "C" {

int plugin_control_read_user_control_values(bool *enabled,
                                            user_control **user_controls) {
  return read_switches(enabled, user_controls, NULL);
}

int plugin_control_read_switch(bool *enabled, user_control **user_controls,
                               unsigned int *failed_reads) {
  return read_switches(enabled, user_controls, failed_reads);
}

}  // extern "C"
