// SPDX-License-Identifier: BSD-3-Clause
#include <stddef.h>
#include <stdlib.h>
#include <type_traits>

#include "common/fatal_assert.h"
#include "private_data_storage.h"

// Allocates and frees the single block behind each plugin instance, with the exported record at
// offset 0 so that storage_of is a plain cast. The block and its controls last until close, while
// the stream records inside can be released separately and built again by init.
static_assert(std::is_standard_layout_v<private_data_storage> &&
                  offsetof(private_data_storage, record) == 0,
              "a private_data pointer must be a pointer to its storage");

// Also runs when an open fails before init, with the pointers still NULL from calloc.
void pcm_agc_alsa_plugin_release_stream_records(private_data *private_data) {
  private_data_storage *storage = storage_of(private_data);
  agc::chain::stream_records records = records_of(private_data);
  agc::chain::free_stream_records(records);
  snd_pcm_sw_params_free(private_data->sw_params);
  agc::chain::free_staging_area(storage->staging);
  agc::chain::free_rewind_history(storage->rewinds);
  // Cleared so that a later release, such as the one at close, cannot free the same memory twice.
  private_data->pcm_settings = NULL;
  private_data->agc_user_input = NULL;
  private_data->agc_state = NULL;
  private_data->filter_state = NULL;
  private_data->sw_params = NULL;
  storage->levelling = NULL;
  storage->rewinds = NULL;
}

extern "C" {

private_data *pcm_agc_alsa_plugin_new_private_data(void) {
  private_data_storage *storage =
      static_cast<private_data_storage *>(calloc(1, sizeof *storage));
  private_data *private_data = storage == NULL ? NULL : &storage->record;
  FATAL_ASSERT(private_data != NULL);
  // Replaces calloc's zero bytes with the type's defaults; open then stores the configured values.
  storage->parameters = agc::parameters{};
  private_data->user_controls = plugin_control_new_user_control_list();
  return private_data;
}

void pcm_agc_alsa_plugin_free_private_data(private_data *private_data) {
  if (private_data == NULL) return;
  // The gain element uses the switch's control handle.
  plugin_control_free_gain_element(storage_of(private_data)->gain_display);
  plugin_control_free_user_control_list(private_data->user_controls);
  pcm_agc_alsa_plugin_release_stream_records(private_data);
  // Freed last, because the steps above read their pointers from this block.
  free(storage_of(private_data));
}

}  // extern "C"
