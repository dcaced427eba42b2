// SPDX-License-Identifier: BSD-3-Clause
/* The one vocabulary of the gain control's parameters, shared by the
 * plugin's PCM block and the offline tool's command line: each parameter's
 * key, its unit and accepted range, the checks of a value and of the set,
 * the messages of a refusal, and the PCM-block lines that set a whole set.
 *
 * Refusal messages are written into the caller's buffer and name the key,
 * the value and the accepted range; nothing here allocates or reports. */
#ifndef AGC_TUNING_PARAMETER_VOCABULARY_H
#define AGC_TUNING_PARAMETER_VOCABULARY_H

#include <stddef.h>
#include <stdint.h>

#include "agc/agc_parameters.h"

namespace agc::tuning {

enum class parameter_unit {
  kDbfs,     // an integer, dB relative to full scale
  kDb,       // an integer, dB
  kSeconds,  // an integer or a real number
  kCount,    // an integer, without a unit
};

struct parameter_spec {
  const char *key;     // in the PCM block
  const char *option;  // the tool's option; null for the plugin's own keys
  parameter_unit unit;
  double minimum, maximum;
  const char *help;
};

inline constexpr size_t kParameterCount = 15;
extern const parameter_spec kParameterSpecs[kParameterCount];

// The parameter of this PCM-block key, or null.
const parameter_spec *find_parameter(const char *key);

// A value as a configuration node or a command-line word holds it.
struct parameter_value {
  enum class Kind { kInteger, kReal, kText, kCompound } kind;
  int64_t integer = 0;
  double real = 0.0;
  const char *text = nullptr;
  // The word the user wrote, when known (a command line's; alsa-lib keeps
  // no text of a number it read): refusals show it as written.
  const char *written = nullptr;
};

// Room for any refusal message.
inline constexpr size_t kMessageSize = 160;

// Checks `value` against `spec` and stores it into `parameters`.  Returns
// false, with the reason in `message`, for a value of the wrong kind or
// outside the range.
bool set_parameter(parameters &parameters, const parameter_spec &spec,
                   const parameter_value &value, char (&message)[kMessageSize]);

// The same for a word of text, read as alsa-lib reads the word unquoted in
// a configuration file, so that the tool and the plugin read it alike: a
// word that starts with a digit or '-' is an integer in base 0 (a leading
// 0 makes it octal, 0x hexadecimal) when all of it is one, else a real
// number when all of it is one; anything else is text.  A decimal integer
// that alsa-lib would read as another value (-012 as -10) or as a real
// number where an integer is expected (-09) is refused: its writer meant
// the decimal.
bool set_parameter_from_text(parameters &parameters,
                             const parameter_spec &spec, const char *text,
                             char (&message)[kMessageSize]);

// The checks that concern more than one parameter.
bool check_parameters(const parameters &parameters,
                      char (&message)[kMessageSize]);

// The PCM-block lines ("\tkey value\n", every parameter the tool has; the
// levelling's only when it is on) that give a plugin `parameters`, as many bytes as fit into `buffer` (always
// terminated); returns the length of the whole text.
size_t format_pcm_block_lines(const parameters &parameters, char *buffer,
                              size_t size);

}  // namespace agc::tuning

#endif
