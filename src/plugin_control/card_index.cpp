// SPDX-License-Identifier: BSD-3-Clause
#include "card_index.h"

#include <errno.h>
#include <sys/stat.h>

#include <alsa/asoundlib.h>

namespace plugin_control {

namespace {

bool is_number_with_leading_zero(const char *text) {
  // "0" alone passes as a card number; "010" is caught, while "0a" stops at the letter and may
  // still be an id.
  if (text[0] != '0' || text[1] == '\0') return false;
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

}  // namespace

int card_index(const char *card_name) {
  if (is_number_with_leading_zero(card_name)) return -EINVAL;
  if (card_name[0] == '/') {
    struct stat facts;
    // stat follows symbolic links and does not open the file, so a FIFO cannot block here.
    if (stat(card_name, &facts) < 0) return -errno;
    if (!S_ISCHR(facts.st_mode)) return -ENODEV;
  }
  return snd_card_get_index(card_name);
}

}  // namespace plugin_control
