// SPDX-License-Identifier: BSD-3-Clause
// The shared object's records cross the C boundary: their layout is part of
// the interface.  These checks pin every field's offset and every record's
// size for the ILP32 and LP64 targets the plugin is built for, so that a
// change to a header that would break a C client fails the build.  The file
// emits no code; it is the shared object's own source so that every build
// of the plugin runs the checks.
#include <stddef.h>

#include <type_traits>

#include "agc/agc.h"
#include "filter/filter.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "plugin_control/plugin_control.h"

namespace {

constexpr size_t kPointer = sizeof(void *);

template <typename Record>
constexpr bool is_c_record =
    std::is_standard_layout_v<Record> && std::is_trivial_v<Record>;

static_assert(is_c_record<pcm_settings>);
static_assert(offsetof(pcm_settings, rate) == 0);
static_assert(offsetof(pcm_settings, bits_per_sample) == 4);
static_assert(offsetof(pcm_settings, max_amplitude) == 8);
static_assert(offsetof(pcm_settings, channels) == 12);
static_assert(sizeof(pcm_settings) == 16);

static_assert(is_c_record<dynamic_range>);
static_assert(offsetof(dynamic_range, slope) == 0);
static_assert(offsetof(dynamic_range, offset) == 4);
static_assert(sizeof(dynamic_range) == 8);

static_assert(is_c_record<agc_user_input>);
static_assert(offsetof(agc_user_input, target_level) == 0);
static_assert(offsetof(agc_user_input, threshold) == 4);
static_assert(offsetof(agc_user_input, dynamic_range) == 8);
static_assert(offsetof(agc_user_input, above_target_windows) == 8 + kPointer);
static_assert(offsetof(agc_user_input, below_target_windows) == 12 + kPointer);
static_assert(offsetof(agc_user_input, below_threshold_windows) ==
              16 + kPointer);
static_assert(offsetof(agc_user_input, max_gain) == 20 + kPointer);
static_assert(offsetof(agc_user_input, clip_level) == 24 + kPointer);
static_assert(sizeof(agc_user_input) ==
              (28 + kPointer + kPointer - 1) / kPointer * kPointer);

static_assert(is_c_record<agc_state>);
static_assert(offsetof(agc_state, num_windows) == 0);
static_assert(offsetof(agc_state, filled_windows) == 4);
static_assert(offsetof(agc_state, base_peak) == 8);
static_assert(offsetof(agc_state, base_rms) == 8 + kPointer);
static_assert(offsetof(agc_state, window_length) == 8 + 2 * kPointer);
static_assert(offsetof(agc_state, gain) == 12 + 2 * kPointer);
static_assert(offsetof(agc_state, gain_mode) == 16 + 2 * kPointer);
static_assert(offsetof(agc_state, gain_mode_steps) == 20 + 2 * kPointer);
static_assert(sizeof(agc_state) == 24 + 2 * kPointer);

static_assert(is_c_record<filter_state>);
static_assert(offsetof(filter_state, previous_inputs) == 0);
static_assert(offsetof(filter_state, previous_outputs) == kPointer);
static_assert(offsetof(filter_state, denominator) == 2 * kPointer);
static_assert(offsetof(filter_state, numerator) == 3 * kPointer);
static_assert(sizeof(filter_state) == 4 * kPointer);

static_assert(is_c_record<user_control>);
static_assert(offsetof(user_control, value) == 0);
static_assert(offsetof(user_control, id) == kPointer);
static_assert(offsetof(user_control, info) == 2 * kPointer);
static_assert(offsetof(user_control, ctl) == 3 * kPointer);
static_assert(sizeof(user_control) == 4 * kPointer);

static_assert(is_c_record<private_data>);
static_assert(offsetof(private_data, user_controls) == 0);
static_assert(offsetof(private_data, agc_user_input) == kPointer);
static_assert(offsetof(private_data, pcm_settings) == 2 * kPointer);
static_assert(offsetof(private_data, agc_state) == 3 * kPointer);
static_assert(offsetof(private_data, filter_state) == 4 * kPointer);
static_assert(offsetof(private_data, sw_params) == 5 * kPointer);
static_assert(sizeof(private_data) == 6 * kPointer);

}  // namespace
