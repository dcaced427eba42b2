// SPDX-License-Identifier: BSD-3-Clause
// The gain ramp's scratch of a stream, as the processing chain builds it
// with the stream's records: zero-filled, on a double's boundary.
#ifndef AGC_TESTS_AGC_RAMP_RAMP_SCRATCH_H
#define AGC_TESTS_AGC_RAMP_RAMP_SCRATCH_H

#include <cstdint>
#include <vector>

#include "agc/agc_unexported.h"

class ramp_scratch {
 public:
  explicit ramp_scratch(uint16_t channels)
      : block_((agc_ramp_scratch_bytes(channels) + sizeof(double) - 1) /
               sizeof(double)) {}
  // NULL where the channel count's ramp never searches.
  agc_ramp_scratch *get() {
    return block_.empty() ? nullptr
                          : reinterpret_cast<agc_ramp_scratch *>(block_.data());
  }

 private:
  std::vector<double> block_;
};

#endif
