// SPDX-License-Identifier: BSD-3-Clause
// The element that shows the gain beside the switch: made or taken at open,
// written from the audio path, where one write is its only system call.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "common/fatal_assert.h"
#include "common/plugin_name.h"
#include "plugin_control/plugin_control_unexported.h"

namespace {

constexpr const char *kPluginName = AGC_PLUGIN_NAME;

const user_control *first_switch(user_control **user_controls) {
  for (user_control **entry = user_controls; *entry != NULL; ++entry) {
    if (strcmp(snd_ctl_elem_info_get_name((*entry)->info),
               PLUGIN_CONTROL_SWITCH_NAME) == 0) {
      return *entry;
    }
  }
  return NULL;
}

// What the element is taken from when another client added it after the
// lookup: the kernel refuses the second add.
constexpr int kAddedByAnotherClient = 1;

// A new element is locked to the handle that added it, so other clients
// can read it and not write it.  Mixers show its values in dB through the
// scale: the range's minimum is -120.00 dB, each step 0.10 dB.
int add_element(gain_element *element, snd_ctl_elem_info_t *info) {
  int err = snd_ctl_add_integer_elem_set(element->ctl, info, 1, 1,
                                         PLUGIN_CONTROL_GAIN_TENTHS_MIN,
                                         PLUGIN_CONTROL_GAIN_TENTHS_MAX, 1);
  if (err == -EBUSY) return kAddedByAnotherClient;
  if (err < 0) {
    syslog(LOG_ERR, "Unable to add integer element %s for alsa plugin %s: %s",
           PLUGIN_CONTROL_GAIN_NAME, kPluginName, snd_strerror(err));
    return err;
  }
  const unsigned int scale[] = {SND_CTL_TLVT_DB_SCALE, 2 * sizeof(unsigned int),
                                static_cast<unsigned int>(
                                    PLUGIN_CONTROL_GAIN_TENTHS_MIN * 10),
                                10};
  err = snd_ctl_elem_tlv_write(element->ctl, element->id, scale);
  if (err < 0) {
    syslog(LOG_ERR, "Unable to write the dB scale of %s for alsa plugin %s: %s",
           PLUGIN_CONTROL_GAIN_NAME, kPluginName, snd_strerror(err));
    return err;
  }
  return 0;
}

// An element that was there already: one of an earlier stream, unlocked
// when that stream closed, or one another client planted.
int take_element(gain_element *element, snd_ctl_elem_info_t *info) {
  if (snd_ctl_elem_info_get_type(info) != SND_CTL_ELEM_TYPE_INTEGER ||
      snd_ctl_elem_info_get_count(info) < 1) {
    syslog(LOG_ERR, "Element %s on the card is not an integer",
           PLUGIN_CONTROL_GAIN_NAME);
    return -EINVAL;
  }
  const int err = snd_ctl_elem_lock(element->ctl, element->id);
  if (err < 0 && err != -EBUSY) {
    syslog(LOG_ERR, "Unable to lock element %s for alsa plugin %s: %s",
           PLUGIN_CONTROL_GAIN_NAME, kPluginName, snd_strerror(err));
  }
  return err;
}

int load(const user_control *control, gain_element *element) {
  element->ctl = control->ctl;
  snd_ctl_elem_info_t *info = NULL;
  int err = snd_ctl_elem_id_malloc(&element->id);
  if (err >= 0) err = snd_ctl_elem_value_malloc(&element->value);
  if (err >= 0) err = snd_ctl_elem_info_malloc(&info);
  if (err < 0) {
    syslog(LOG_ERR, "Unable to allocate element %s for alsa plugin %s: %s",
           PLUGIN_CONTROL_GAIN_NAME, kPluginName, snd_strerror(err));
    snd_ctl_elem_info_free(info);
    return err;
  }
  snd_ctl_elem_id_copy(element->id, control->id);
  snd_ctl_elem_id_set_name(element->id, PLUGIN_CONTROL_GAIN_NAME);
  snd_ctl_elem_info_set_id(info, element->id);
  err = snd_ctl_elem_info(element->ctl, info);
  if (err == -ENOENT) {
    err = add_element(element, info);
    if (err == kAddedByAnotherClient) {
      snd_ctl_elem_info_set_id(info, element->id);
      err = snd_ctl_elem_info(element->ctl, info);
      if (err >= 0) err = take_element(element, info);
    }
  } else if (err < 0) {
    syslog(LOG_ERR, "Unable get element info for control %s",
           snd_strerror(err));
  } else {
    err = take_element(element, info);
  }
  snd_ctl_elem_info_free(info);
  if (err < 0) return err;
  snd_ctl_elem_value_set_id(element->value, element->id);
  // Unity until the first update; not what an earlier stream left.
  element->shown = PLUGIN_CONTROL_GAIN_TENTHS_MIN - 1;
  return plugin_control_show_gain(element, 0);
}

}  // namespace

extern "C" {

int plugin_control_load_gain_element(user_control **user_controls,
                                     gain_element **element) {
  *element = NULL;
  const user_control *control = first_switch(user_controls);
  if (control == NULL) {
    syslog(LOG_ERR,
           "show_gain needs a control block for the switch: the gain is shown "
           "beside it");
    return -EINVAL;
  }
  gain_element *loaded =
      static_cast<gain_element *>(calloc(1, sizeof *loaded));
  FATAL_ASSERT(loaded != NULL);
  const int err = load(control, loaded);
  if (err == -EBUSY) {
    syslog(LOG_ERR,
           "Element %s is shown by another stream; the gain of this one is not "
           "shown",
           PLUGIN_CONTROL_GAIN_NAME);
    plugin_control_free_gain_element(loaded);
    return 0;
  }
  if (err < 0) {
    plugin_control_free_gain_element(loaded);
    return err;
  }
  *element = loaded;
  return 0;
}

void plugin_control_free_gain_element(gain_element *element) {
  if (element == NULL) return;
  snd_ctl_elem_value_free(element->value);
  snd_ctl_elem_id_free(element->id);
  free(element);
}

int plugin_control_show_gain(gain_element *element, long tenths) {
  if (tenths < PLUGIN_CONTROL_GAIN_TENTHS_MIN) {
    tenths = PLUGIN_CONTROL_GAIN_TENTHS_MIN;
  }
  if (tenths > PLUGIN_CONTROL_GAIN_TENTHS_MAX) {
    tenths = PLUGIN_CONTROL_GAIN_TENTHS_MAX;
  }
  if (tenths == element->shown) return 0;
  snd_ctl_elem_value_set_integer(element->value, 0, tenths);
  const int err = snd_ctl_elem_write(element->ctl, element->value);
  if (err < 0) {
    if (element->failed_writes++ == 0) {
      syslog(LOG_ERR, "Unable to show the gain on %s: %s",
             PLUGIN_CONTROL_GAIN_NAME, snd_strerror(err));
    }
    return err;
  }
  element->shown = tenths;
  return 0;
}

}  // extern "C"
