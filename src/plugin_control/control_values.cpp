// The per-period read of the switch.  Runs on the audio path: one name
// comparison per record and one element read per switch, nothing else.
#include <string.h>
#include <syslog.h>

#include "plugin_control/plugin_control_unexported.h"

extern "C" int plugin_control_read_user_control_values(
    bool *enabled, user_control **user_controls) {
  for (user_control **entry = user_controls; *entry != NULL; ++entry) {
    user_control *control = *entry;
    // Elements found under other names stay in the list but are not the
    // switch.
    if (strcmp(snd_ctl_elem_info_get_name(control->info),
               PLUGIN_CONTROL_SWITCH_NAME) != 0) {
      continue;
    }
    const int err = snd_ctl_elem_read(control->ctl, control->value);
    if (err < 0) {
      syslog(LOG_ERR, "Unable to read control handle %s: %s",
             PLUGIN_CONTROL_SWITCH_NAME, snd_strerror(err));
      return err;
    }
    *enabled = snd_ctl_elem_value_get_boolean(control->value, 0) != 0;
  }
  return 0;
}
