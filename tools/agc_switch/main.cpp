// SPDX-License-Identifier: BSD-3-Clause
// agc_switch: puts the plugin's "tovi agc enabled" switch on a sound card
// before any stream has opened the plugin there, and optionally turns it on,
// so that the first stream after boot is processed.
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>

#include <alsa/asoundlib.h>

#include "plugin_control/plugin_control_unexported.h"
#include "switch_element.h"

namespace {

// Command-line front end that gets the switch onto a card and reports its state. Options are
// gathered into a switch_request, the card is resolved to its number, and make_switch does the
// work on the mixer element. The exit status is 2 for a bad command line, 1 when the card or the
// switch fails, and 0 otherwise.
const char kUsage[] =
    "Usage: agc_switch [--card CARD] [--index N] [--count 1|2] [--on|--off]\n"
    "Adds the \"tovi agc enabled\" switch to a sound card as the plugin does\n"
    "when it first opens there (off, unlocked, mixer interface), unless the\n"
    "card has it; then sets it on or off when asked.  Running it again is\n"
    "harmless: an element that is there is kept.\n"
    "\n"
    "  -c, --card CARD   card number or name (default 0)\n"
    "  -i, --index N     index of the switch (default 0; the capture example's\n"
    "                    is 1)\n"
    "  -n, --count 1|2   members of a new switch (default 1, as the examples)\n"
    "      --on          turn every member on\n"
    "      --off         turn every member off\n"
    "  -h, --help        this text\n"
    "  -V, --version     the version\n";

// A whole decimal number within [minimum, maximum], or -1.
long number(const char *text, long minimum, long maximum) {
  // strtol leaves end at the first character it cannot use, so "12x" is refused, and the test of
  // *text refuses an empty argument. Returning -1 for failure works because the callers' minimums
  // are 0 and 1.
  char *end = nullptr;
  const long value = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < minimum || value > maximum) {
    return -1;
  }
  return value;
}

// Returns the exit status so that main can end with it directly.
int usage_error(const char *message, const char *word) {
  fprintf(stderr, "agc_switch: %s '%s'\n%s", message, word, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // Options without a short letter get values from 256 up, beyond the range of a character, so
  // they cannot collide with 'c' or 'h' in the switch.
  enum { kOn = 256, kOff };
  const option options[] = {
      {"card", required_argument, nullptr, 'c'},
      {"index", required_argument, nullptr, 'i'},
      {"count", required_argument, nullptr, 'n'},
      {"on", no_argument, nullptr, kOn},
      {"off", no_argument, nullptr, kOff},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  agc_switch::switch_request request;
  const char *card = "0";
  // A colon in the short option string marks a letter that takes an argument, matching
  // required_argument in the table.
  for (int option; (option = getopt_long(argc, argv, "c:i:n:hV", options,
                                         nullptr)) != -1;) {
    switch (option) {
      case 'c': card = optarg; break;
      case 'i': {
        const long index = number(optarg, 0, 0x7fffffff);
        if (index < 0) return usage_error("invalid index", optarg);
        request.index = static_cast<unsigned int>(index);
        break;
      }
      case 'n': {
        const long count = number(optarg, 1, 2);
        if (count < 0) return usage_error("count must be 1 or 2, not", optarg);
        request.count = static_cast<unsigned int>(count);
        break;
      }
      // A later --on or --off replaces an earlier one; with neither, the value stays setting::keep
      // and the switch is not written.
      case kOn: request.value = agc_switch::setting::on; break;
      case kOff: request.value = agc_switch::setting::off; break;
      // Help and version return at once, so they work without a sound card.
      case 'h': fputs(kUsage, stdout); return 0;
      case 'V': puts("agc_switch " AGC_VERSION); return 0;
      default: fputs(kUsage, stderr); return 2;
    }
  }
  // Words left after option parsing are refused rather than ignored, so "agc_switch 1" does not
  // quietly act on card 0.
  if (optind < argc) return usage_error("unexpected argument", argv[optind]);

  // Accepts a number or a card name and gives the card's number, or a negative value when there is
  // no such card.
  request.card = snd_card_get_index(card);
  if (request.card < 0) {
    fprintf(stderr, "agc_switch: no sound card '%s'\n", card);
    return 1;
  }
  // The plugin's code reports to the system log; a person running this
  // wants to read it too.
  openlog("agc_switch", LOG_PERROR, LOG_USER);
  // make_switch fills this in only on success, so it is printed only after the error check.
  bool on = false;
  const int err = agc_switch::make_switch(request, &on);
  closelog();
  if (err < 0) {
    fprintf(stderr, "agc_switch: no switch on card %d: %s\n", request.card,
            snd_strerror(err));
    return 1;
  }
  // Shows the state read back from the card, not the one requested.
  printf("card %d: '%s',index=%u %s\n", request.card, PLUGIN_CONTROL_SWITCH_NAME,
         request.index, on ? "on" : "off");
  return 0;
}
