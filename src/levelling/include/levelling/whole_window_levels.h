// SPDX-License-Identifier: BSD-3-Clause
// The mean squares of a piece that completes the levelling's window, for
// targets without floating-point hardware: from exact sums of squares
// rather than their recursion, wherever that gives the same levels.
#ifndef AGC_LEVELLING_WHOLE_WINDOW_LEVELS_H
#define AGC_LEVELLING_WHOLE_WINDOW_LEVELS_H

#include <cstdint>

#include "levelling/speech_levelling.h"

namespace agc::levelling {

// For `frames` frames of 16- or 32-bit interleaved samples that complete the
// window of `levelling`: writes to mean_squares[c] a value the levelling
// takes exactly as it takes channel c's mean square by the gain control's
// recursion and returns true with the frames' peak; or returns false where
// that cannot be told from the sums, and the caller measures.
// The levelling uses the largest mean square only through the window's
// power and the piece's RMS level, neither of which decreases as it grows.
// The recursion's value lies within 2^-42 of the exact mean S / n (see
// agc::integer_window_levels), so between (S / n)(1 - 2^-40) and
// (S / n)(1 + 2^-40), each rounded: where the largest lows and the largest
// highs give the same power and RMS, so does the recursion, and the lows
// stand in for its values (the recursion's x^2 of 32-bit samples is
// rounded too, which its bound takes in, and so is their sum as a double,
// which the margin does).  That fails rarely (the bracket is 2^-39 wide,
// a power's steps 2^-24), and for pieces beyond the recursion's table.
bool bracket_mean_squares(const int16_t *samples, uint32_t frames,
                          uint16_t channels, const stream &levelling,
                          double *mean_squares, uint32_t &peak);
bool bracket_mean_squares(const int32_t *samples, uint32_t frames,
                          uint16_t channels, const stream &levelling,
                          double *mean_squares, uint32_t &peak);

}  // namespace agc::levelling

#endif
