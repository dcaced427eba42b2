// SPDX-License-Identifier: BSD-3-Clause
// Peak and RMS of a whole stream, for the summary the program prints.
#ifndef AGC_PROCESS_SIGNAL_LEVELS_H
#define AGC_PROCESS_SIGNAL_LEVELS_H

#include <cstddef>
#include <cstdint>

namespace agc_process {

class SignalLevels {
 public:
  // `samples` holds `count` samples of `bits_per_sample` (16 or 32).
  void add(const void *samples, size_t count, uint16_t bits_per_sample);
  uint32_t peak() const { return peak_; }
  double rms() const;

 private:
  uint32_t peak_ = 0;
  double sum_of_squares_ = 0.0;
  uint64_t count_ = 0;
};

}  // namespace agc_process

#endif
