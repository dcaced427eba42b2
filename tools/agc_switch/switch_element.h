// SPDX-License-Identifier: BSD-3-Clause
// The "tovi agc enabled" switch made present on a card before any stream
// opens the plugin, by the plugin's own code, so that it is the element the
// plugin would have made.
#ifndef AGC_TOOLS_AGC_SWITCH_SWITCH_ELEMENT_H
#define AGC_TOOLS_AGC_SWITCH_SWITCH_ELEMENT_H

namespace agc_switch {

enum class setting { keep, off, on };

struct switch_request {
  int card = 0;
  unsigned int index = 0;
  unsigned int count = 1;  // members of an element made here
  setting value = setting::keep;
};

// Finds the switch on the card or adds it (off, unlocked, as the plugin
// does), then writes every member when asked.  *on receives member 0 as
// it is afterwards.  Returns 0 or a negative error code; the failures of
// the plugin's code are in the system log (and on stderr with LOG_PERROR),
// the others are printed here.
int make_switch(const switch_request &request, bool *on);

}  // namespace agc_switch

#endif
