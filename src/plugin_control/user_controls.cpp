// SPDX-License-Identifier: BSD-3-Clause
// The user_controls list: one record per `control` node, each holding an
// open control handle on its card and the containers a per-period read of
// the element needs, so that the audio path only reads.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "common/fatal_assert.h"
#include "common/plugin_name.h"
#include "null_terminated_list.h"
#include "plugin_control/plugin_control_unexported.h"

using plugin_control::list_grow_by_one;
using plugin_control::list_length;

namespace {

constexpr const char *kPluginName = AGC_PLUGIN_NAME;

int allocate_containers(user_control *control) {
  int err = snd_ctl_elem_id_malloc(&control->id);
  if (err < 0) {
    syslog(LOG_ERR, "Unable allocate control for alsa plugin %s: %s",
           kPluginName, snd_strerror(err));
    return err;
  }
  err = snd_ctl_elem_info_malloc(&control->info);
  if (err < 0) {
    syslog(LOG_ERR, "Unable to allocate element info for plugin %s: %s",
           kPluginName, snd_strerror(err));
    return err;
  }
  err = snd_ctl_elem_value_malloc(&control->value);
  if (err < 0) {
    syslog(LOG_ERR,
           "Unable to allocate control element for alsa plugin %s: %s",
           kPluginName, snd_strerror(err));
    return err;
  }
  return 0;
}

// The card the PCM stream runs on, or a negative error code.
int stream_card(snd_pcm_t *pcm) {
  snd_pcm_info_t *info = NULL;
  int err = snd_pcm_info_malloc(&info);
  if (err < 0) {
    syslog(LOG_ERR, "Unable to allocate pcm info for plugin %s: %s",
           kPluginName, snd_strerror(err));
    return err;
  }
  err = snd_pcm_info(pcm, info);
  const int card = err < 0 ? err : snd_pcm_info_get_card(info);
  snd_pcm_info_free(info);
  if (err < 0) return err;
  if (card < 0) {
    syslog(LOG_ERR, "No card defined for pcm stream");
    return -EINVAL;
  }
  return card;
}

int open_card_control(int card, snd_ctl_t **ctl) {
  char device[32];
  snprintf(device, sizeof device, "hw:%d", card);
  const int err = snd_ctl_open(ctl, device, SND_CTL_NONBLOCK);
  if (err < 0) {
    *ctl = NULL;
    syslog(LOG_ERR, "Cannot open plugin control for %s: %s", device,
           snd_strerror(err));
  }
  return err;
}

bool is_switch(const user_control *control) {
  return strcmp(snd_ctl_elem_info_get_name(control->info),
                PLUGIN_CONTROL_SWITCH_NAME) == 0;
}

// What create_switch returns when the switch turned out to exist already.
constexpr int kAddedByAnotherClient = 1;

// Adds the switch to the card: a boolean element of `members` members, all
// off, left unlocked so that any mixer can turn it on.
int create_switch(user_control *control, int members) {
  if (!is_switch(control)) {
    syslog(LOG_ERR, "Unknown control name");
    return -EINVAL;
  }
  int err = snd_ctl_add_boolean_elem_set(control->ctl, control->info, 1,
                                         static_cast<unsigned int>(members));
  if (err == -EBUSY) {
    // The kernel refuses to add an element that exists: another client
    // (another PCM of this plugin opening at the same moment) added it
    // after the lookup.  That one is the switch, as if it had been found.
    snd_ctl_elem_info_set_id(control->info, control->id);
    if (snd_ctl_elem_info(control->ctl, control->info) >= 0) {
      return kAddedByAnotherClient;
    }
  }
  if (err < 0) {
    syslog(LOG_ERR, "Unable to add boolean element to alsa plugin %s: %s",
           kPluginName, snd_strerror(err));
    return err;
  }
  snd_ctl_elem_value_set_boolean(control->value, 0, 0);
  if (members == 2) snd_ctl_elem_value_set_boolean(control->value, 1, 0);
  err = snd_ctl_elem_write(control->ctl, control->value);
  if (err < 0) {
    syslog(LOG_ERR,
           "Unable to write to control element for alsa plugin %s: %s",
           kPluginName, snd_strerror(err));
    return err;
  }
  err = snd_ctl_elem_unlock(control->ctl, control->id);
  if (err < 0) {
    syslog(LOG_ERR, "Unable to unlock element for plugin %s: %s",
           kPluginName, snd_strerror(err));
    return err;
  }
  return 0;
}

// Builds the record of one node up to a usable element; on failure the
// caller releases whatever the record holds by then.
int load_user_control(snd_config_t *config, snd_pcm_t *pcm,
                      user_control *control) {
  int err = allocate_containers(control);
  if (err < 0) return err;

  int card = -1;
  int members = 0;
  err = plugin_control_parse_control_id(config, control->id, &card, &members);
  if (err < 0) {
    syslog(LOG_ERR, "Unable to parse mixer control for alsa plugin %s: %s",
           kPluginName, snd_strerror(err));
    return err;
  }
  if (card < 0) {
    card = stream_card(pcm);
    if (card < 0) return card;
  }
  err = open_card_control(card, &control->ctl);
  if (err < 0) return err;

  snd_ctl_elem_value_set_id(control->value, control->id);
  snd_ctl_elem_info_set_id(control->info, control->id);
  err = snd_ctl_elem_info(control->ctl, control->info);
  if (err == -ENOENT) {
    err = create_switch(control, members);
    if (err != kAddedByAnotherClient) return err;
    err = 0;
  }
  if (err < 0) {
    syslog(LOG_ERR, "Unable get element info for control %s",
           snd_strerror(err));
    return err;
  }
  // An element that exists is used as it is, whatever its type and value,
  // as long as the switch can be read at all: one that another client
  // planted write-only would fail every period.
  if (is_switch(control)) {
    err = snd_ctl_elem_read(control->ctl, control->value);
    if (err < 0) {
      syslog(LOG_ERR, "Unable to read control element %s found on the card: %s",
             PLUGIN_CONTROL_SWITCH_NAME, snd_strerror(err));
      return err;
    }
  }
  return 0;
}

}  // namespace

extern "C" {

user_control **plugin_control_new_user_control_list(void) {
  user_control **new_user_control_list =
      static_cast<user_control **>(calloc(1, sizeof(user_control *)));
  FATAL_ASSERT(new_user_control_list != NULL);
  return new_user_control_list;
}

user_control *plugin_control_new_user_control(void) {
  user_control *user_control =
      static_cast<struct user_control *>(calloc(1, sizeof *user_control));
  FATAL_ASSERT(user_control != NULL);
  return user_control;
}

void plugin_control_free_user_control(user_control *user_control) {
  if (user_control == NULL) return;
  snd_ctl_elem_info_free(user_control->info);
  snd_ctl_elem_value_free(user_control->value);
  snd_ctl_elem_id_free(user_control->id);
  if (user_control->ctl != NULL) snd_ctl_close(user_control->ctl);
  free(user_control);
}

void plugin_control_add_user_control(user_control ***list,
                                     user_control *user_control) {
  const size_t length = list_length(*list);
  struct user_control **user_controls = list_grow_by_one(*list, length);
  FATAL_ASSERT(user_controls != NULL);
  user_controls[length] = user_control;
  user_controls[length + 1] = NULL;
  *list = user_controls;
}

int plugin_control_load_user_controls(snd_config_t **configs, snd_pcm_t *pcm,
                                      user_control ***user_controls) {
  for (snd_config_t **config = configs; *config != NULL; ++config) {
    user_control *control = plugin_control_new_user_control();
    const int err = load_user_control(*config, pcm, control);
    if (err < 0) {
      plugin_control_free_user_control(control);
      return err;
    }
    plugin_control_add_user_control(user_controls, control);
  }
  return 0;
}

void plugin_control_free_user_control_list(user_control **user_controls) {
  if (user_controls == NULL) return;
  for (user_control **entry = user_controls; *entry != NULL; ++entry) {
    plugin_control_free_user_control(*entry);
  }
  free(user_controls);
}

}  // extern "C"
