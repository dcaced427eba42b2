// SPDX-License-Identifier: BSD-3-Clause
#include "tuning/parameter_vocabulary.h"

#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace agc::tuning {

// In the order the tool lists its options.
const parameter_spec kParameterSpecs[kParameterCount] = {
    {"target_level", "--target-level", parameter_unit::kDbfs, -120, 0,
     "Output peak level the gain steers towards, dBFS"},
    {"threshold", "--threshold", parameter_unit::kDbfs, -120, 0,
     "Window peaks below this level count as silence, dBFS"},
    {"clip_level", "--clip-level", parameter_unit::kDbfs, -120, 0,
     "No output sample goes above this level, dBFS"},
    {"max_gain", "--max-gain", parameter_unit::kDb, 0, 120,
     "Largest gain, dB: a linear factor of 10^(dB/20) (9 gives 2.818)"},
    {"above_target_time", "--above-target-time", parameter_unit::kSeconds, 0.01,
     3600, "Seconds over which the gain falls while peaks are above the target"},
    {"below_target_time", "--below-target-time", parameter_unit::kSeconds, 0.01,
     3600, "Seconds over which the gain rises while peaks are below the target"},
    {"below_threshold_time", "--below-threshold-time", parameter_unit::kSeconds,
     0.01, 3600, "Seconds over which the gain returns to 1 in silence"},
    {"dynamic_range", "--dynamic-range", parameter_unit::kDb, -60, 60,
     "Raise the target by up to this much as the input level rises from the "
     "threshold to full scale, dB (0: off)"},
    {"loudness_target", "--loudness-target", parameter_unit::kDbfs, -60, -3,
     "Speech-aware levelling: RMS loudness of speech the gain steers to, "
     "dBFS (any levelling key turns the levelling on)"},
    {"speech_margin", "--speech-margin", parameter_unit::kDb, 1, 40,
     "Levelling: a 10 ms window is speech when this far above the room's "
     "noise floor, dB"},
    {"rest_gain", "--rest-gain", parameter_unit::kDb, -40, 60,
     "Levelling: gain after rest_time without speech, dB"},
    {"rest_time", "--rest-time", parameter_unit::kSeconds, 0.01, 3600,
     "Levelling: seconds without speech before the gain goes to rest_gain"},
    {"loudness_time", "--loudness-time", parameter_unit::kSeconds, 0.01, 60,
     "Levelling: seconds of speech the loudness is averaged over"},
    {"rewind_windows", nullptr, parameter_unit::kCount, 0, 32,
     "Analysis windows the rewind history keeps (0: rewinds are not undone)"},
    {"show_gain", nullptr, parameter_unit::kCount, 0, 1,
     "1: the mixer element \"tovi agc gain\" beside the switch shows the "
     "gain in dB, at most ten times a second"},
};

namespace {

// The order here is the row order of kParameterSpecs, because index_of turns a row's position into
// one of these values. A row added to or moved in the table needs the same change here, or a value
// lands in another parameter's field: rewind_windows is row 13, and kRewindWindows is 13.
enum Index : size_t {
  kTargetLevel,
  kThreshold,
  kClipLevel,
  kMaxGain,
  kAboveTargetTime,
  kBelowTargetTime,
  kBelowThresholdTime,
  kDynamicRange,
  kLoudnessTarget,
  kSpeechMargin,
  kRestGain,
  kRestTime,
  kLoudnessTime,
  kRewindWindows,
  kShowGain,
};

// The keys from here to the plugin's own are the levelling's: any of them
// turns it on.
constexpr size_t kFirstLevellingKey = kLoudnessTarget;

// The half-open range covers 8 (loudness_target) to 12 (loudness_time); rewind_windows at 13 and
// show_gain at 14 stay outside it.
bool is_levelling_key(size_t index) {
  return index >= kFirstLevellingKey && index < kRewindWindows;
}

// `spec` must be an element of kParameterSpecs itself, as find_parameter returns it; for a copy
// the pointer difference has no meaning.
size_t index_of(const parameter_spec &spec) {
  return static_cast<size_t>(&spec - kParameterSpecs);
}

// Relies on set_parameter having checked the range: that is why the casts to unsigned are sound
// for max_gain (0 to 120) and rewind_windows (0 to 32). An index of a parameter in seconds stores
// nothing.
void store_integer(parameters &p, size_t index, int32_t value) {
  switch (index) {
    case kTargetLevel: p.target_level_db = value; break;
    case kThreshold: p.threshold_db = value; break;
    case kClipLevel: p.clip_level_db = value; break;
    case kMaxGain: p.max_gain_db = static_cast<uint32_t>(value); break;
    case kDynamicRange: p.dynamic_range_db = value; break;
    case kLoudnessTarget: p.loudness_target_db = value; break;
    case kSpeechMargin: p.speech_margin_db = value; break;
    case kRestGain: p.rest_gain_db = value; break;
    case kRewindWindows: p.rewind_windows = static_cast<uint32_t>(value); break;
    case kShowGain: p.show_gain = value != 0; break;
    default: break;
  }
}

void store_seconds(parameters &p, size_t index, float value) {
  switch (index) {
    case kAboveTargetTime: p.above_target_seconds = value; break;
    case kBelowTargetTime: p.below_target_seconds = value; break;
    case kBelowThresholdTime: p.below_threshold_seconds = value; break;
    case kRestTime: p.rest_seconds = value; break;
    case kLoudnessTime: p.loudness_seconds = value; break;
    default: break;
  }
}

// The shortest text that reads back as `value`, marked as a real number
// when it would look like an integer.
void describe_real(double value, char *text, size_t size) {
  // Seventeen significant digits are enough for any finite double, so the loop ends with text that
  // reads back. 32 first prints as 3e+01, which is 30, and then as 32. A NaN equals nothing, so it
  // runs through all the passes and keeps its last text.
  for (int digits = 1; digits <= 17; ++digits) {
    snprintf(text, size, "%.*g", digits, value);
    if (strtod(text, nullptr) == value) break;
  }
  // The letter n is in the set for "nan" and "inf", which must not get a ".0" appended.
  if (strpbrk(text, ".eEnN") == nullptr) {
    strncat(text, ".0", size - strlen(text) - 1);
  }
}

// The value as refusals show it: the word as written when known, else an
// integer in decimal, a real number as the shortest text that reads back
// (marked as real: 32.0, not 32), text in quotes.
void describe_value(const parameter_value &value, char *text, size_t size) {
  // A number keeps the user's spelling, so 0x10 is not shown as 16. Text goes on to the switch
  // instead, which puts it in quotes.
  if (value.written != nullptr && value.kind != parameter_value::Kind::kText) {
    snprintf(text, size, "%.40s%s", value.written,
             strlen(value.written) > 40 ? "..." : "");
    return;
  }
  switch (value.kind) {
    case parameter_value::Kind::kInteger:
      snprintf(text, size, "%" PRId64, value.integer);
      break;
    case parameter_value::Kind::kReal:
      describe_real(value.real, text, size);
      break;
    case parameter_value::Kind::kText:
      snprintf(text, size, "\"%.40s%s\"", value.text,
               strlen(value.text) > 40 ? "..." : "");
      break;
    case parameter_value::Kind::kCompound:
      snprintf(text, size, "(a compound)");
      break;
  }
}

// Returns false in every case, so that a caller can refuse and return in one statement. A
// target_level of 5 gives "Invalid target_level 5: expected an integer from -120 to 0 (dBFS)".
// Seconds get no suffix because the words before the range already name the unit.
bool refuse(const parameter_spec &spec, const parameter_value &value,
            char (&message)[kMessageSize]) {
  // The longest text is 40 characters, "...", two quotes and the terminator: 46 bytes.
  char shown[56];
  describe_value(value, shown, sizeof shown);
  const char *kind = spec.unit == parameter_unit::kSeconds
                         ? "seconds from"
                         : "an integer from";
  const char *unit = spec.unit == parameter_unit::kDbfs ? " (dBFS)"
                     : spec.unit == parameter_unit::kDb ? " (dB)"
                                                       : "";
  snprintf(message, kMessageSize, "Invalid %s %s: expected %s %g to %g%s",
           spec.key, shown, kind, spec.minimum, spec.maximum, unit);
  return false;
}

// The shortest decimal that reads back, through a double as a
// configuration file's real numbers are read, as `value`; without an
// exponent where one is not needed (10, not 1e+01).
void format_seconds(float value, char *text, size_t size) {
  // The narrowing to float repeats what set_parameter does to a real number, so the test is
  // whether the plugin would end up with the same float.
  const auto reads_back = [&] {
    return static_cast<float>(strtod(text, nullptr)) == value;
  };
  // Nine significant digits identify any finite float. The float nearest 0.3 stops at one digit,
  // although as a double it is slightly more than 0.3.
  for (int digits = 1; digits <= 9; ++digits) {
    snprintf(text, size, "%.*g", digits, static_cast<double>(value));
    if (reads_back()) break;
  }
  // Below 1e9 the fixed notation needs at most 9 digits, a point and 9 decimals, which fits the
  // caller's 24 bytes. 10 arrives here as 1e+01 and leaves the loop below at zero decimals as 10.
  if (strchr(text, 'e') == nullptr || value >= 1e9f) return;
  for (int decimals = 0; decimals <= 9; ++decimals) {
    snprintf(text, size, "%.*f", decimals, static_cast<double>(value));
    if (reads_back()) return;
  }
}

// `text` read as alsa-lib's configuration parser reads an unquoted value.
parameter_value read_like_a_configuration(const char *text) {
  parameter_value value{parameter_value::Kind::kText};
  value.text = text;
  value.written = text;
  // Words such as +5, .5 or nan stay text by this test, although strtod would accept them.
  if (!((*text >= '0' && *text <= '9') || *text == '-')) return value;
  char *end = nullptr;
  // Overflow shows only in errno, which a successful call does not reset. An integer too large for
  // long long falls through to strtod and becomes a real number, which the integer parameters
  // refuse by its kind.
  errno = 0;
  // Base 0 reads 010 as 8 and 0x10 as 16. In 09 it stops before the 9, so the word is left for
  // strtod, which reads 9.0.
  const long long integer = strtoll(text, &end, 0);
  if (*end == '\0' && errno == 0) {
    value.kind = parameter_value::Kind::kInteger;
    value.integer = integer;
    return value;
  }
  errno = 0;
  const double real = strtod(text, &end);
  if (*end == '\0' && errno == 0) {
    value.kind = parameter_value::Kind::kReal;
    value.real = real;
  }
  return value;
}

// A decimal integer that the configuration's reading makes another value,
// or a real number where an integer is expected: with a leading 0, alsa-lib
// reads octal digits, and a word with an 8 or 9 after the 0 as a real.
bool read_otherwise_than_written(const parameter_spec &spec,
                                 const parameter_value &value) {
  // Needs value.written to be set, as read_like_a_configuration does.
  char *end = nullptr;
  errno = 0;
  const long long decimal = strtoll(value.written, &end, 10);
  // A word that is not wholly a decimal integer, such as 0x10 or 0.5, has no second reading to
  // compare.
  if (*value.written == '\0' || *end != '\0' || errno != 0) return false;
  switch (value.kind) {
    case parameter_value::Kind::kInteger:
      // 010 is 8 against 10 and is refused; 007 is 7 either way and passes.
      return value.integer != decimal;
    case parameter_value::Kind::kReal:
      // 09 passes for a parameter in seconds, where 9.0 is what was meant. For an integer
      // parameter it is caught here, so that the message explains the leading 0.
      return spec.unit != parameter_unit::kSeconds ||
             value.real != static_cast<double>(decimal);
    default:
      return false;
  }
}

}  // namespace

const parameter_spec *find_parameter(const char *key) {
  for (const parameter_spec &spec : kParameterSpecs) {
    if (strcmp(spec.key, key) == 0) return &spec;
  }
  return nullptr;
}

// Every check comes before the store, so a refused value leaves `parameters` as it was.
bool set_parameter(parameters &parameters, const parameter_spec &spec,
                   const parameter_value &value, char (&message)[kMessageSize]) {
  const size_t index = index_of(spec);
  // A real number is refused here even when it is whole, such as 9.0. The range is compared in 64
  // bits before the cast to int32_t, so a large integer cannot wrap into the range.
  if (spec.unit != parameter_unit::kSeconds) {
    if (value.kind != parameter_value::Kind::kInteger ||
        value.integer < static_cast<int64_t>(spec.minimum) ||
        value.integer > static_cast<int64_t>(spec.maximum)) {
      return refuse(spec, value, message);
    }
    store_integer(parameters, index, static_cast<int32_t>(value.integer));
    if (is_levelling_key(index)) parameters.levelling = true;
    return true;
  }
  double seconds = 0.0;
  if (value.kind == parameter_value::Kind::kInteger) {
    seconds = static_cast<double>(value.integer);
  } else if (value.kind == parameter_value::Kind::kReal) {
    seconds = value.real;
  } else {
    return refuse(spec, value, message);
  }
  // The range holds for the single-precision value the gain control gets
  // (0.01 itself rounds to just below 0.01); a NaN fails both comparisons.
  if (!(seconds >= 0.0 && seconds <= 2 * spec.maximum)) {
    return refuse(spec, value, message);
  }
  const float single = static_cast<float>(seconds);
  // The limits are narrowed too: compared with the double 0.01, the float made from 0.01 would
  // fall below the minimum.
  if (!(single >= static_cast<float>(spec.minimum) &&
        single <= static_cast<float>(spec.maximum))) {
    return refuse(spec, value, message);
  }
  store_seconds(parameters, index, single);
  // No upper bound is needed as in is_levelling_key: the rows after the levelling's are counts and
  // have returned above.
  if (index >= kFirstLevellingKey) parameters.levelling = true;
  return true;
}

bool set_parameter_from_text(parameters &parameters,
                             const parameter_spec &spec, const char *text,
                             char (&message)[kMessageSize]) {
  const parameter_value value = read_like_a_configuration(text);
  // Must come before set_parameter, which would accept 010 as a valid 8.
  if (read_otherwise_than_written(spec, value)) {
    char shown[56];
    describe_value(value, shown, sizeof shown);
    snprintf(message, kMessageSize,
             "Invalid %s %s: an ALSA configuration reads a leading 0 as "
             "octal; write the number without it",
             spec.key, shown);
    return false;
  }
  return set_parameter(parameters, spec, value, message);
}

// Meant for the complete set: dynamic_range and threshold may be set in either order, so neither
// can be checked against the other while it is stored.
bool check_parameters(const parameters &parameters,
                      char (&message)[kMessageSize]) {
  // A level-dependent target is a line from the threshold to full scale,
  // which needs the two apart.
  if (parameters.dynamic_range_db != 0 && parameters.threshold_db >= 0) {
    snprintf(message, kMessageSize,
             "Invalid dynamic_range %d: needs a threshold below 0 dBFS "
             "(threshold is %d)",
             static_cast<int>(parameters.dynamic_range_db),
             static_cast<int>(parameters.threshold_db));
    return false;
  }
  return true;
}

size_t format_pcm_block_lines(const parameters &p, char *buffer,
                              size_t size) {
  size_t length = 0;
  for (const parameter_spec &spec : kParameterSpecs) {
    if (spec.option == nullptr) continue;
    // Writing even one of these lines would turn the levelling on in the plugin that reads them.
    if (is_levelling_key(index_of(spec)) && !p.levelling) continue;
    char value[24];
    // Each parameter with a tool option needs a case here; without one its line would be printed
    // from an unset `value`.
    switch (index_of(spec)) {
      case kTargetLevel: snprintf(value, sizeof value, "%d", static_cast<int>(p.target_level_db)); break;
      case kThreshold: snprintf(value, sizeof value, "%d", static_cast<int>(p.threshold_db)); break;
      case kClipLevel: snprintf(value, sizeof value, "%d", static_cast<int>(p.clip_level_db)); break;
      case kMaxGain: snprintf(value, sizeof value, "%u", static_cast<unsigned>(p.max_gain_db)); break;
      case kAboveTargetTime: format_seconds(p.above_target_seconds, value, sizeof value); break;
      case kBelowTargetTime: format_seconds(p.below_target_seconds, value, sizeof value); break;
      case kBelowThresholdTime: format_seconds(p.below_threshold_seconds, value, sizeof value); break;
      case kDynamicRange: snprintf(value, sizeof value, "%d", static_cast<int>(p.dynamic_range_db)); break;
      case kLoudnessTarget: snprintf(value, sizeof value, "%d", static_cast<int>(p.loudness_target_db)); break;
      case kSpeechMargin: snprintf(value, sizeof value, "%d", static_cast<int>(p.speech_margin_db)); break;
      case kRestGain: snprintf(value, sizeof value, "%d", static_cast<int>(p.rest_gain_db)); break;
      case kRestTime: format_seconds(p.rest_seconds, value, sizeof value); break;
      case kLoudnessTime: format_seconds(p.loudness_seconds, value, sizeof value); break;
      default: break;
    }
    // snprintf returns the length the whole line needs, even when it is cut. With a size of 10,
    // the 17 bytes of "\ttarget_level -3\n" leave 9 and the terminator in the buffer, and length
    // becomes 17; later lines are then only measured. A result of `size` or more therefore means
    // the text was cut.
    const int written = snprintf(length < size ? buffer + length : nullptr,
                                 length < size ? size - length : 0, "\t%s %s\n",
                                 spec.key, value);
    if (written > 0) length += static_cast<size_t>(written);
  }
  return length;
}

}  // namespace agc::tuning
