// SPDX-License-Identifier: BSD-3-Clause
// The entry point alsa-lib calls for a PCM of type agc_alsa_plugin, the
// callback table every instance shares, and the close callback.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "common/fatal_assert.h"
#include "common/plugin_name.h"
#include "common/printable_text.h"
#include "nested_open.h"
#include "pcm_agc_alsa_plugin/parameter_keys.h"
#include "plugin_refusal.h"
#include "private_data_storage.h"
#include "stream_formats.h"
#include "plugin_control/plugin_control_unexported.h"

namespace {

bool is_key(const char *key, const char *expected) {
  return strcmp(key, expected) == 0;
}

// The plugin's configuration block, as the walk over it found it.
struct plugin_config {
  snd_config_t *slave = nullptr;
  snd_config_t **controls = nullptr;
  agc::parameters parameters;
};

// Collects the slave, the control blocks and the parameters (the gain
// control's and the rewind history's windows); refuses any key it does not
// know and any value outside its range, stopping at the first.
int read_plugin_config(snd_config_t *conf, plugin_config *config) {
  snd_config_iterator_t position, next;
  snd_config_for_each(position, next, conf) {
    snd_config_t *entry = snd_config_iterator_entry(position);
    const char *key = nullptr;
    if (snd_config_get_id(entry, &key) < 0) continue;
    if (is_key(key, "comment") || is_key(key, "type") || is_key(key, "hint")) {
      continue;
    }
    if (is_key(key, "slave")) {
      config->slave = entry;  // the last one counts
      continue;
    }
    if (is_key(key, "control")) {
      // The list lives only while `conf` does: no copy needed.
      config->controls =
          plugin_control_add_config_reference(config->controls, entry);
      continue;
    }
    char message[agc::tuning::kMessageSize];
    switch (pcm_agc_alsa_plugin_read_parameter_key(entry, key,
                                                   config->parameters,
                                                   message)) {
      case parameter_key_result::stored:
        continue;
      case parameter_key_result::refused:
        // The message quotes the value as the configuration gave it.
        PLUGIN_REFUSAL("%s", printable_text(message).c_str());
        return -EINVAL;
      case parameter_key_result::not_a_parameter:
        break;
    }
    PLUGIN_REFUSAL("Unknown field %s", printable_text(key).c_str());
    return -EINVAL;
  }
  if (config->slave == nullptr) {
    PLUGIN_REFUSAL("No slave defined for %s", AGC_PLUGIN_NAME);
    return -EINVAL;
  }
  char message[agc::tuning::kMessageSize];
  if (!agc::tuning::check_parameters(config->parameters, message)) {
    PLUGIN_REFUSAL("%s", message);
    return -EINVAL;
  }
  return 0;
}

// The callbacks every instance shares.
const snd_pcm_extplug_callback_t pcm_agc_alsa_plugin_callbacks = {
    .transfer = pcm_agc_alsa_plugin_transfer,
    .close = pcm_agc_alsa_plugin_close,
    .hw_params = pcm_agc_alsa_plugin_hw_params,
    .hw_free = nullptr,
    .dump = nullptr,
    .init = pcm_agc_alsa_plugin_init,
    .query_chmaps = nullptr,
    .get_chmap = nullptr,
    .set_chmap = nullptr,
};

}  // namespace

extern "C" {

// The marker's name tells alsa-lib which plugin interface the entry point
// follows; its value is never read.
#pragma GCC visibility push(default)
SND_PCM_PLUGIN_SYMBOL(agc_alsa_plugin)
#pragma GCC visibility pop

int _snd_pcm_agc_alsa_plugin_open(snd_pcm_t **pcmp, const char *name,
                                  snd_config_t *root, snd_config_t *conf,
                                  snd_pcm_stream_t stream, int mode) {
  const nested_open nesting;
  if (nesting.too_deep()) {
    PLUGIN_REFUSAL("Slave of %s leads back to %s: more than %d nested opens",
                   printable_text(name).c_str(), AGC_PLUGIN_NAME,
                   static_cast<int>(nested_open::kDeepest));
    return -ELOOP;
  }
  plugin_config config;
  config.controls = plugin_control_new_config_list();
  int err = read_plugin_config(conf, &config);
  if (err < 0) {
    plugin_control_free_config_list(config.controls);
    return err;
  }

  snd_pcm_extplug_t *external_plugin_handler =
      static_cast<snd_pcm_extplug_t *>(
          calloc(1, sizeof *external_plugin_handler));
  FATAL_ASSERT(external_plugin_handler != NULL);
  private_data *data = pcm_agc_alsa_plugin_new_private_data();
  external_plugin_handler->version = SND_PCM_EXTPLUG_VERSION;
  external_plugin_handler->name = AGC_PLUGIN_NAME;
  external_plugin_handler->callback = &pcm_agc_alsa_plugin_callbacks;
  external_plugin_handler->private_data = data;
  storage_of(data)->parameters = config.parameters;

  err = snd_pcm_extplug_create(external_plugin_handler, name, root,
                               config.slave, stream, mode);
  if (err < 0) {
    // The open of a slave that failed has said why; of a chain of this
    // plugin's PCMs the outermost, the one the application named, reports
    // that it could not be made, rather than each level.
    if (!nesting.nested()) {
      PLUGIN_REFUSAL("Unable to create external alsa plugin %s: %s",
                     printable_text(name).c_str(), snd_strerror(err));
    }
    plugin_control_free_config_list(config.controls);
    pcm_agc_alsa_plugin_free_private_data(data);
    free(external_plugin_handler);
    return err;
  }
  *pcmp = external_plugin_handler->pcm;

  err = pcm_agc_alsa_plugin_declare_formats(external_plugin_handler);
  if (err >= 0) {
    err = plugin_control_load_user_controls(
        config.controls, external_plugin_handler->pcm, &data->user_controls);
  }
  if (err >= 0 && config.parameters.show_gain) {
    err = plugin_control_load_gain_element(data->user_controls,
                                           &storage_of(data)->gain_display);
  }
  plugin_control_free_config_list(config.controls);
  if (err < 0) {
    // Closing the new PCM closes its slave too and runs the close callback,
    // which releases private_data and the handle record.
    snd_pcm_extplug_delete(external_plugin_handler);
    *pcmp = NULL;
    return err;
  }
  return 0;
}

int pcm_agc_alsa_plugin_close(snd_pcm_extplug_t *ext) {
  if (ext == NULL) return 0;
  pcm_agc_alsa_plugin_free_private_data(
      static_cast<private_data *>(ext->private_data));
  free(ext);
  return 0;
}

}  // extern "C"
