// SPDX-License-Identifier: BSD-3-Clause
// Parsing of one `control` configuration node into an element identifier.
// Every failure is first reported through alsa-lib's error handler, under
// this function's name, so that it shows up where the application looks for
// configuration errors; the caller then logs it.  Numbers must fit the
// fields they go to: none is cut to fit.
#include <errno.h>
#include <limits.h>
#include <string.h>

#include "card_index.h"
#include "common/fatal_assert.h"
#include "common/printable_text.h"
#include "plugin_control/plugin_control_unexported.h"

namespace {

constexpr char kParseFunction[] = "plugin_control_parse_control_id";

#define PARSE_ERROR(...) \
  snd_lib_error(__FILE__, __LINE__, kParseFunction, 0, __VA_ARGS__)

// What a node starts from before its keys are read.
struct control_fields {
  int card = -1;  // the stream's card
  int iface = SND_CTL_ELEM_IFACE_MIXER;
  const char *name = nullptr;
  long index = 0;
  long device = -1;
  long subdevice = -1;
  int count = 2;
};

// SNDRV_CTL_ELEM_ID_NAME_MAXLEN, less the terminating null.
constexpr size_t kLongestName = 43;

bool is_key(const char *key, const char *expected) {
  return strcmp(key, expected) == 0;
}

int read_integer(snd_config_t *node, const char *key, long *value) {
  const int err = snd_config_get_integer(node, value);
  if (err < 0) {
    PARSE_ERROR("field %s is not an integer", printable_text(key).c_str());
  }
  return err;
}

// An integer in [lowest, highest]; others are refused, not cut to fit.
int read_integer_in(snd_config_t *node, const char *key, long lowest,
                    long highest, long *value) {
  long number = 0;
  const int err = read_integer(node, key, &number);
  if (err < 0) return err;
  if (number < lowest || number > highest) {
    PARSE_ERROR("Invalid %s %ld", key, number);
    return -EINVAL;
  }
  *value = number;
  return 0;
}

// The element identifier's index, device and subdevice are unsigned 32-bit
// numbers; a negative device or subdevice stands for 0.
constexpr long kLargestIdNumber =
    static_cast<unsigned long>(UINT_MAX) > static_cast<unsigned long>(LONG_MAX)
        ? LONG_MAX
        : static_cast<long>(UINT_MAX);

// A card is a number or a name that alsa-lib resolves to one.
int read_card(snd_config_t *node, const char *key, int *card) {
  long number = 0;
  if (snd_config_get_integer(node, &number) >= 0) {
    if (number < INT_MIN || number > INT_MAX) {
      PARSE_ERROR("Invalid %s %ld", key, number);
      return -EINVAL;
    }
    *card = static_cast<int>(number);
    return 0;
  }
  const char *card_name = nullptr;
  const int err = snd_config_get_string(node, &card_name);
  if (err < 0) {
    PARSE_ERROR("Invalid field %s", printable_text(key).c_str());
    return err;
  }
  const int index = plugin_control::card_index(card_name);
  if (index < 0) {
    PARSE_ERROR("Cannot get index for %s", printable_text(card_name).c_str());
    return index;
  }
  *card = index;
  return 0;
}

int read_count(snd_config_t *node, const char *key, int *count) {
  long value = 0;
  const int err = read_integer(node, key, &value);
  if (err < 0) return err;
  if (value < 1 || value > 2) {
    PARSE_ERROR("Invalid count %ld", value);
    return -EINVAL;
  }
  *count = static_cast<int>(value);
  return 0;
}

// The identifier holds names of up to 43 bytes and would cut a longer one,
// which could then name another element.
int read_name(snd_config_t *node, const char *key, const char **name) {
  const int err = snd_config_get_string(node, name);
  if (err < 0) {
    PARSE_ERROR("field %s is not a string", printable_text(key).c_str());
    return err;
  }
  if (strlen(*name) > kLongestName) {
    PARSE_ERROR("Control name %s is longer than %zu bytes",
                printable_text(*name).c_str(), kLongestName);
    return -EINVAL;
  }
  return 0;
}

int read_field(snd_config_t *node, const char *key, control_fields *fields) {
  if (is_key(key, "comment")) return 0;
  if (is_key(key, "card")) return read_card(node, key, &fields->card);
  if (is_key(key, "iface") || is_key(key, "interface")) {
    const int iface = snd_config_get_ctl_iface(node);
    if (iface < 0) return iface;
    fields->iface = iface;
    return 0;
  }
  if (is_key(key, "name")) return read_name(node, key, &fields->name);
  if (is_key(key, "index")) {
    return read_integer_in(node, key, 0, kLargestIdNumber, &fields->index);
  }
  if (is_key(key, "device") || is_key(key, "subdevice")) {
    return read_integer_in(node, key, LONG_MIN, kLargestIdNumber,
                           is_key(key, "device") ? &fields->device
                                                 : &fields->subdevice);
  }
  if (is_key(key, "count")) return read_count(node, key, &fields->count);
  PARSE_ERROR("Unknown field %s", printable_text(key).c_str());
  return -EINVAL;
}

int read_fields(snd_config_t *conf, control_fields *fields) {
  // A node that is not a compound has no keys, and so no name.  alsa-lib's
  // iterator must not be given one: it asserts on the type.
  if (snd_config_get_type(conf) == SND_CONFIG_TYPE_COMPOUND) {
    snd_config_iterator_t position, next;
    snd_config_for_each(position, next, conf) {
      snd_config_t *node = snd_config_iterator_entry(position);
      const char *key = nullptr;
      if (snd_config_get_id(node, &key) < 0) continue;
      const int err = read_field(node, key, fields);
      if (err < 0) return err;
    }
  }
  if (fields->name == nullptr) {
    PARSE_ERROR("Missing control name");
    return -EINVAL;
  }
  return 0;
}

}  // namespace

extern "C" int plugin_control_parse_control_id(snd_config_t *conf,
                                               snd_ctl_elem_id_t *ctl_id,
                                               int *cardp, int *cchannels) {
  FATAL_ASSERT(ctl_id && cardp && cchannels);
  control_fields fields;
  const int err = read_fields(conf, &fields);
  if (err < 0) return err;
  // The kernel numbers devices from 0; -1 only means "not given".
  if (fields.device < 0) fields.device = 0;
  if (fields.subdevice < 0) fields.subdevice = 0;
  snd_ctl_elem_id_set_interface(
      ctl_id, static_cast<snd_ctl_elem_iface_t>(fields.iface));
  snd_ctl_elem_id_set_name(ctl_id, fields.name);
  snd_ctl_elem_id_set_index(ctl_id, static_cast<unsigned int>(fields.index));
  snd_ctl_elem_id_set_device(ctl_id,
                             static_cast<unsigned int>(fields.device));
  snd_ctl_elem_id_set_subdevice(ctl_id,
                                static_cast<unsigned int>(fields.subdevice));
  *cardp = fields.card;
  *cchannels = fields.count;
  return 0;
}
