// SPDX-License-Identifier: BSD-3-Clause
// Digest of the fixed-point helpers over operands of every magnitude and
// every fraction width, the out-of-domain arguments included.  On 64-bit
// hosts their tests check them against 128-bit arithmetic; this digest shows
// that a 32-bit build, whose 64-bit products and quotients go through the
// compiler's support library, gives the same bits.
#ifndef AGC_TESTS_DIGEST_FIXED_POINT_DIGEST_H
#define AGC_TESTS_DIGEST_FIXED_POINT_DIGEST_H

#include <string>
#include <vector>

std::vector<std::string> digest_fixed_point();

#endif
