// SPDX-License-Identifier: BSD-3-Clause
/* The read-only records that describe a stream to the gain control.  Every
 * decibel and time parameter is converted here, once, in double precision,
 * so that the per-window code works on stored integers and floats only. */
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "agc/agc.h"
#include "agc/agc_parameters.h"
#include "agc/agc_unexported.h"
#include "agc/saturating_conversions.h"
#include "window_length.h"
#include "common/fatal_assert.h"

namespace {

/* max_amplitude scaled by 10^(db / 20). */
uint32_t amplitude_from_db(int32_t db, uint32_t max_amplitude) {
  // At -20 dB the factor is 0.1, so a max_amplitude of 32767 gives 3276.7, stored as 3276.
  const double factor = std::pow(10.0, static_cast<double>(db) / 20.0);
  return agc::truncate_to_uint32(static_cast<double>(max_amplitude) * factor);
}

/* Same scaling, kept in single precision for the dynamic-range line. */
float amplitude_point_from_db(int32_t db, uint32_t max_amplitude) {
  // The fraction stays: -20 dB of 32767 remains about 3276.7, where amplitude_from_db would give
  // 3276.
  const double factor = std::pow(10.0, static_cast<double>(db) / 20.0);
  return static_cast<float>(static_cast<double>(max_amplitude) * factor);
}

/* Whole analysis windows in `seconds`.  The product is rounded to single
 * precision before the division, so 0.4 s gives exactly 40 windows. */
uint32_t windows_from_time(float seconds, uint32_t rate) {
  // 0.7 as a float lies just below 0.7. At 48000 Hz the rounded product is exactly 33600 frames,
  // hence 70 windows of 480; the unrounded product would truncate to 69. A time shorter than one
  // window gives 0.
  const float frames = static_cast<float>(rate) * seconds;
  return agc::truncate_to_uint32(static_cast<double>(frames) /
                                 agc::window_length_frames(rate));
}

}  // namespace

extern "C" {

pcm_settings *agc_new_pcm_settings(uint32_t rate, uint16_t bits_per_sample,
                                   uint16_t channels) {
  // The variable hides the type of the same name from here on, hence the struct keyword in the
  // cast and sizeof.
  pcm_settings *pcm_settings =
      static_cast<struct pcm_settings *>(calloc(1, sizeof(struct pcm_settings)));
  FATAL_ASSERT(pcm_settings != NULL);
  pcm_settings->rate = rate;
  pcm_settings->bits_per_sample = bits_per_sample;
  pcm_settings->channels = channels;
  // Worked in double, where 2^32 is exact: 16 bits give 32767, 32 bits give 2147483647.
  const double full_scale =
      std::pow(2.0, static_cast<double>(bits_per_sample)) * 0.5 - 1.0;
  pcm_settings->max_amplitude = agc::truncate_to_uint32(full_scale);
  return pcm_settings;
}

void agc_free_pcm_settings(pcm_settings *pcm_settings) { free(pcm_settings); }

// Lays a line through two points: an input level at threshold maps to the target level, and one at
// max_amplitude maps to the target raised by dynamic_range_db. With 32767, threshold 327, target
// -20 dB and range 10 dB, the outputs are about 3276.7 and 10361.8, so slope is about 0.2184 and
// offset about 3205.3.
dynamic_range *agc_new_dynamic_range(uint32_t threshold,
                                     uint32_t max_amplitude,
                                     int32_t target_level_db,
                                     int32_t dynamic_range_db) {
  dynamic_range *dynamic_range = static_cast<struct dynamic_range *>(
      calloc(1, sizeof(struct dynamic_range)));
  FATAL_ASSERT(dynamic_range != NULL);
  // Signed 32-bit addition that wraps instead of being undefined.
  const int32_t upper_db = static_cast<int32_t>(
      static_cast<uint32_t>(target_level_db) +
      static_cast<uint32_t>(dynamic_range_db));
  const float upper = amplitude_point_from_db(upper_db, max_amplitude);
  const float lower = amplitude_point_from_db(target_level_db, max_amplitude);
  // Equal values would make the span below zero and the slope a division by it. A threshold of 0
  // dB gets here, since its factor is 1.
  FATAL_ASSERT(max_amplitude != threshold);
  const float input_span = static_cast<float>(max_amplitude - threshold);
  dynamic_range->slope = (upper - lower) / input_span;
  // Solves target = slope * level + offset at level = threshold, where the target is lower.
  dynamic_range->offset =
      lower - static_cast<float>(threshold) * dynamic_range->slope;
  return dynamic_range;
}

agc_user_input *agc_new_agc_user_input(
    int32_t target_level_db, int32_t threshold_db, int32_t dynamic_range_db,
    float above_target_time, float below_target_time,
    float below_threshold_time, uint32_t max_amplitude, uint32_t rate,
    uint32_t max_gain_db, int32_t clip_level_db) {
  agc_user_input *agc_user_input = static_cast<struct agc_user_input *>(
      calloc(1, sizeof(struct agc_user_input)));
  FATAL_ASSERT(agc_user_input != NULL);
  agc_user_input->target_level =
      amplitude_from_db(target_level_db, max_amplitude);
  // Must be converted before the dynamic range is built, which takes this integer amplitude rather
  // than the decibels.
  agc_user_input->threshold = amplitude_from_db(threshold_db, max_amplitude);
  agc_user_input->clip_level = amplitude_from_db(clip_level_db, max_amplitude);
  // With a range of 0 the pointer keeps the NULL from calloc, which marks the line as not in use;
  // target_level is filled in either case.
  if (dynamic_range_db != 0) {
    agc_user_input->dynamic_range =
        agc_new_dynamic_range(agc_user_input->threshold, max_amplitude,
                              target_level_db, dynamic_range_db);
  }
  agc_user_input->above_target_windows =
      windows_from_time(above_target_time, rate);
  agc_user_input->below_target_windows =
      windows_from_time(below_target_time, rate);
  agc_user_input->below_threshold_windows =
      windows_from_time(below_threshold_time, rate);
  // Only the integer part of the linear factor survives: 6 dB gives 1.
  agc_user_input->max_gain = agc::truncate_to_uint32(
      std::pow(10.0, static_cast<double>(max_gain_db) / 20.0));
  return agc_user_input;
}

// The NULL test is needed because the nested record is reached through the pointer; that record is
// freed first, while its owner can still be read.
void agc_free_agc_user_input(agc_user_input *agc_user_input) {
  if (agc_user_input == NULL) return;
  free(agc_user_input->dynamic_range);
  free(agc_user_input);
}

}  // extern "C"

float agc::max_gain_factor(uint32_t max_gain_db) {
  // 10^(r / 20) for r = 0 .. 19, each the double nearest to it.
  static constexpr double kTwentieths[20] = {
    1.0,  // 10^(0/20)
    1.1220184543019633,  // 10^(1/20)
    1.2589254117941673,  // 10^(2/20)
    1.4125375446227544,  // 10^(3/20)
    1.5848931924611134,  // 10^(4/20)
    1.7782794100389228,  // 10^(5/20)
    1.9952623149688795,  // 10^(6/20)
    2.2387211385683394,  // 10^(7/20)
    2.51188643150958,  // 10^(8/20)
    2.8183829312644537,  // 10^(9/20)
    3.1622776601683795,  // 10^(10/20)
    3.5481338923357546,  // 10^(11/20)
    3.9810717055349727,  // 10^(12/20)
    4.466835921509631,  // 10^(13/20)
    5.011872336272723,  // 10^(14/20)
    5.623413251903491,  // 10^(15/20)
    6.3095734448019325,  // 10^(16/20)
    7.0794578438413795,  // 10^(17/20)
    7.943282347242815,  // 10^(18/20)
    8.912509381337456,  // 10^(19/20)
  };
  // Beyond 10^38 single precision has no finite factor.
  if (max_gain_db > 760) max_gain_db = 760;
  double power_of_ten = 1.0;  // exact up to 10^22, one rounding per step beyond
  for (uint32_t q = max_gain_db / 20; q > 0; --q) power_of_ten *= 10.0;
  return static_cast<float>(power_of_ten * kTwentieths[max_gain_db % 20]);
}

// Takes rate and max_amplitude from the stream's own record, so that record must be built first.
// The arguments are positional and neighbours share types, so a swapped pair would still compile.
agc_user_input *agc::new_user_input(const parameters &parameters,
                                    const pcm_settings &pcm_settings) {
  return agc_new_agc_user_input(
      parameters.target_level_db, parameters.threshold_db,
      parameters.dynamic_range_db, parameters.above_target_seconds,
      parameters.below_target_seconds, parameters.below_threshold_seconds,
      pcm_settings.max_amplitude, pcm_settings.rate, parameters.max_gain_db,
      parameters.clip_level_db);
}
