// SPDX-License-Identifier: BSD-3-Clause
// The configuration list holds deep copies of the `control` nodes of the
// plugin's configuration block, so that it does not depend on the lifetime
// of the tree alsa-lib passed to the entry point; or, for the entry point's
// own list, which lives only while that tree does, references to them.
#include <stdlib.h>

#include "common/fatal_assert.h"
#include "null_terminated_list.h"
#include "plugin_control/plugin_control_unexported.h"

using plugin_control::list_grow_by_one;
using plugin_control::list_length;

extern "C" {

snd_config_t **plugin_control_new_config_list(void) {
  snd_config_t **new_snd_config_list =
      static_cast<snd_config_t **>(calloc(1, sizeof(snd_config_t *)));
  FATAL_ASSERT(new_snd_config_list != NULL);
  return new_snd_config_list;
}

snd_config_t **plugin_control_add_config(snd_config_t **configs,
                                         snd_config_t *config) {
  const size_t length = list_length(configs);
  configs = list_grow_by_one(configs, length);
  FATAL_ASSERT(configs != NULL);
  snd_config_t *copy = NULL;
  FATAL_ASSERT(snd_config_copy(&copy, config) >= 0);
  configs[length] = copy;
  configs[length + 1] = NULL;
  return configs;
}

snd_config_t **plugin_control_add_config_reference(snd_config_t **configs,
                                                   snd_config_t *config) {
  const size_t length = list_length(configs);
  configs = list_grow_by_one(configs, length);
  FATAL_ASSERT(configs != NULL);
  snd_config_ref(config);
  configs[length] = config;
  configs[length + 1] = NULL;
  return configs;
}

// Dropping a reference deletes a copy, whose only reference the list holds,
// and only releases a node that is still in its tree.
void plugin_control_free_config_list(snd_config_t **configs) {
  if (configs == NULL) return;
  for (snd_config_t **entry = configs; *entry != NULL; ++entry) {
    snd_config_unref(*entry);
  }
  free(configs);
}

}  // extern "C"
