// SPDX-License-Identifier: BSD-3-Clause
// The speech-aware levelling over long generated streams, through the
// processing chain as the plugin's transfer runs it: one group of lines per
// stream, then one line for them all.
#ifndef AGC_TESTS_DIGEST_LEVELLING_DIGEST_H
#define AGC_TESTS_DIGEST_LEVELLING_DIGEST_H

#include <string>
#include <vector>

std::vector<std::string> digest_levelling();

#endif
