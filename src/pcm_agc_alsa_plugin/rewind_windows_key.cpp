// SPDX-License-Identifier: BSD-3-Clause
#include "rewind_windows_key.h"

#include <stdio.h>
#include <string.h>

#include "rewind_history.h"

namespace {

// The node's value when it is an integer, of either width.
bool integer_value(snd_config_t *entry, long long *value) {
  switch (snd_config_get_type(entry)) {
    case SND_CONFIG_TYPE_INTEGER: {
      // alsa-lib writes a long here, which can be narrower than long long, so the value goes
      // through a local of the matching type.
      long integer = 0;
      snd_config_get_integer(entry, &integer);
      *value = integer;
      return true;
    }
    case SND_CONFIG_TYPE_INTEGER64:
      snd_config_get_integer64(entry, value);
      return true;
    default:
      return false;
  }
}

// The value as the configuration gave it, in the words of the gain
// control's refusals.
void describe_value(snd_config_t *entry, char *text, size_t size) {
  long long integer = 0;
  if (integer_value(entry, &integer)) {
    snprintf(text, size, "%lld", integer);
    return;
  }
  // Integers of both widths have returned above, so only the other types reach this switch.
  switch (snd_config_get_type(entry)) {
    case SND_CONFIG_TYPE_REAL: {
      double real = 0.0;
      snd_config_get_real(entry, &real);
      snprintf(text, size, "%g", real);
      break;
    }
    case SND_CONFIG_TYPE_STRING: {
      const char *string = nullptr;
      if (snd_config_get_string(entry, &string) < 0 || string == nullptr) {
        string = "";
      }
      // At most 40 bytes of the string are shown; with the quotes and the dots that makes 45,
      // which fits the caller's 56-byte buffer with its null.
      snprintf(text, size, "\"%.40s%s\"", string,
               strlen(string) > 40 ? "..." : "");
      break;
    }
    default:
      snprintf(text, size, "(a compound)");
      break;
  }
}

}  // namespace

bool read_rewind_windows(snd_config_t *entry, uint32_t *windows,
                         char (&message)[kRewindWindowsMessageSize]) {
  long long value = -1;
  // The range is checked at full width, before the cast: 4294967296 would otherwise narrow to 0
  // and pass. On refusal *windows keeps its old value.
  if (integer_value(entry, &value) && value >= 0 && value <= kRewindWindows) {
    *windows = static_cast<uint32_t>(value);
    return true;
  }
  char shown[56];
  describe_value(entry, shown, sizeof shown);
  // The longest text, with a 45-byte value and a ten-digit limit, takes 110 bytes and the null.
  snprintf(message, sizeof message,
           "Invalid %s %s: expected an integer from 0 to %u", kRewindWindowsKey,
           shown, static_cast<unsigned>(kRewindWindows));
  return false;
}
