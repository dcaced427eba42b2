// SPDX-License-Identifier: BSD-3-Clause
/* The card a `card` string of a `control` block names. */
#ifndef AGC_PLUGIN_CONTROL_CARD_INDEX_H
#define AGC_PLUGIN_CONTROL_CARD_INDEX_H

namespace plugin_control {

/* The card number of `card_name` as snd_card_get_index resolves it (a card
 * number, a card id, or the path of a card's control device), or a
 * negative error code.  Two strings that alsa-lib would get wrong are
 * refused first, with -EINVAL and -ENODEV:
 *  - a number written with a leading zero ("08" reads as card 0, "010"
 *    as a card id);
 *  - a path that is not a character device: alsa-lib opens it to ask for
 *    the card's number, and opening a FIFO blocks until someone writes. */
int card_index(const char *card_name);

}  // namespace plugin_control

#endif
