// SPDX-License-Identifier: BSD-3-Clause
#include "pcm_agc_alsa_plugin/parameter_keys.h"

#include <stdio.h>

// Translates the node's type into a parameter_value and leaves the range and kind checks to
// set_parameter. A key that names no parameter returns before parameters or message is touched.
parameter_key_result pcm_agc_alsa_plugin_read_parameter_key(
    snd_config_t *entry, const char *key,
    agc::parameters &parameters,
    char (&message)[agc::tuning::kMessageSize]) {
  const agc::tuning::parameter_spec *spec = agc::tuning::find_parameter(key);
  if (spec == nullptr) return parameter_key_result::not_a_parameter;

  using Kind = agc::tuning::parameter_value::Kind;
  // Starting as a compound means that node types the switch does not convert still reach
  // set_parameter, which then supplies the reason.
  agc::tuning::parameter_value value{Kind::kCompound};
  switch (snd_config_get_type(entry)) {
    case SND_CONFIG_TYPE_INTEGER: {
      long integer = 0;
      snd_config_get_integer(entry, &integer);
      value.kind = Kind::kInteger;
      value.integer = integer;
      break;
    }
    // ALSA keeps integers too wide for its plain integer type as a separate node type; both end in
    // the same field.
    case SND_CONFIG_TYPE_INTEGER64: {
      long long integer = 0;
      snd_config_get_integer64(entry, &integer);
      value.kind = Kind::kInteger;
      value.integer = integer;
      break;
    }
    case SND_CONFIG_TYPE_REAL:
      value.kind = Kind::kReal;
      snd_config_get_real(entry, &value.real);
      break;
    case SND_CONFIG_TYPE_STRING:
      value.kind = Kind::kText;
      // The text stays owned by the node, so it is valid only while the configuration exists. A
      // string node may hold null, which becomes an empty text.
      if (snd_config_get_string(entry, &value.text) < 0 || value.text == nullptr) {
        value.text = "";
      }
      break;
    default:  // a compound, or a pointer, which no parameter can be
      break;
  }
  return agc::tuning::set_parameter(parameters, *spec, value, message)
             ? parameter_key_result::stored
             : parameter_key_result::refused;
}

// The caller's parameters are reset first, so even a failed read replaces them, and keys stored
// before a refused one remain.
bool pcm_agc_alsa_plugin_parameters_in_file(
    const char *file, const char *block_path, agc::parameters &parameters,
    char (&message)[agc::tuning::kMessageSize]) {
  parameters = agc::parameters{};
  snd_input_t *in = nullptr;
  snd_config_t *top = nullptr, *block = nullptr;
  // The chain stops at its first failure, leaving later handles null for the cleanup below.
  bool read = snd_input_stdio_open(&in, file, "r") >= 0 &&
              snd_config_top(&top) >= 0 && snd_config_load(top, in) >= 0 &&
              snd_config_search(top, block_path, &block) >= 0;
  if (!read) {
    snprintf(message, sizeof message, "%s: no %s", file, block_path);
  } else {
    snd_config_iterator_t position, next;
    snd_config_for_each(position, next, block) {
      snd_config_t *entry = snd_config_iterator_entry(position);
      const char *key = nullptr;
      if (snd_config_get_id(entry, &key) < 0) continue;
      if (pcm_agc_alsa_plugin_read_parameter_key(entry, key, parameters,
                                                 message) ==
          parameter_key_result::refused) {
        // Stopping at the first refusal keeps its reason in message from being overwritten by a
        // later key.
        read = false;
        break;
      }
    }
    // The set as a whole is checked only once every key is in, and not after a refusal.
    read = read && agc::tuning::check_parameters(parameters, message);
  }
  // Deleting the top node also frees the block and its entries, so block needs no release of its
  // own.
  if (top != nullptr) snd_config_delete(top);
  if (in != nullptr) snd_input_close(in);
  return read;
}
