// SPDX-License-Identifier: BSD-3-Clause
#include "switch_element.h"

#include <errno.h>
#include <stdio.h>

#include "plugin_control/plugin_control_unexported.h"

namespace agc_switch {
namespace {

// The `control` block the examples give the plugin for this switch.
snd_config_t *control_block(const switch_request &request) {
  snd_config_t *block = nullptr;
  snd_config_t *key = nullptr;
  if (snd_config_make_compound(&block, "control", 0) < 0) return nullptr;
  // The chain stops at the first failing call. One key variable serves all five entries because
  // snd_config_add hands each node over to the block.
  const bool made =
      snd_config_imake_integer(&key, "card", request.card) >= 0 &&
      snd_config_add(block, key) >= 0 &&
      snd_config_imake_string(&key, "iface", "MIXER") >= 0 &&
      snd_config_add(block, key) >= 0 &&
      snd_config_imake_string(&key, "name", PLUGIN_CONTROL_SWITCH_NAME) >= 0 &&
      snd_config_add(block, key) >= 0 &&
      snd_config_imake_integer(&key, "index", request.index) >= 0 &&
      snd_config_add(block, key) >= 0 &&
      snd_config_imake_integer(&key, "count", request.count) >= 0 &&
      snd_config_add(block, key) >= 0;
  if (!made) {
    // Deleting the compound also frees the entries already added to it.
    snd_config_delete(block);
    return nullptr;
  }
  return block;
}

// Needs control->info to be filled already, as set_and_read does. The count comes from the element
// itself, so one that was already on the card with two members gets both set even if the request
// says 1. A single write then sends all members together.
int write_members(user_control *control, bool on) {
  const unsigned int members = snd_ctl_elem_info_get_count(control->info);
  for (unsigned int member = 0; member < members; ++member) {
    snd_ctl_elem_value_set_boolean(control->value, member, on ? 1 : 0);
  }
  return snd_ctl_elem_write(control->ctl, control->value);
}

int set_and_read(user_control *control, setting value, bool *on) {
  // The plugin takes an element it finds as it is; here it has to be a
  // switch to be set.
  int err = snd_ctl_elem_info(control->ctl, control->info);
  if (err < 0) return err;
  // Checked for setting::keep too, since the value is read as a boolean below.
  if (snd_ctl_elem_info_get_type(control->info) != SND_CTL_ELEM_TYPE_BOOLEAN) {
    fprintf(stderr,
            "agc_switch: the card's element \"%s\" is not a boolean switch\n",
            PLUGIN_CONTROL_SWITCH_NAME);
    return -EINVAL;
  }
  if (value != setting::keep) {
    err = write_members(control, value == setting::on);
    if (err < 0) {
      fprintf(stderr, "agc_switch: cannot set \"%s\": %s\n",
              PLUGIN_CONTROL_SWITCH_NAME, snd_strerror(err));
      return err;
    }
  }
  // Reading back after the optional write lets keep, on and off share one path, and *on reports
  // what the card holds. It is left untouched when an error is returned.
  err = snd_ctl_elem_read(control->ctl, control->value);
  if (err < 0) return err;
  *on = snd_ctl_elem_value_get_boolean(control->value, 0) != 0;
  return 0;
}

}  // namespace

// Packs the request into a list with a single control block, has the plugin's loader find or add
// the element, then sets and reads it.
int make_switch(const switch_request &request, bool *on) {
  snd_config_t *block = control_block(request);
  if (block == nullptr) return -ENOMEM;
  snd_config_t **configs =
      plugin_control_add_config(plugin_control_new_config_list(), block);
  snd_config_delete(block);
  user_control **controls = plugin_control_new_user_control_list();
  // The block names the card, so no stream is needed to find it.
  int err = plugin_control_load_user_controls(configs, nullptr, &controls);
  plugin_control_free_config_list(configs);
  // The list was built from one block, so the first entry is the switch. A loading error skips
  // this step and is returned after the cleanup, which runs either way.
  if (err == 0) err = set_and_read(controls[0], request.value, on);
  plugin_control_free_user_control_list(controls);
  return err;
}

}  // namespace agc_switch
