// SPDX-License-Identifier: BSD-3-Clause
// Decibels of power and linear gains, in single precision, from additions,
// multiplications, one division and the bits of the operands only: every
// operation is rounded on its own, so the results are the same bits on
// every target, where a mathematics library's log and exp may differ in
// their last place.  Accurate to about 1e-5 dB, far below what the
// levelling resolves.
#ifndef AGC_LEVELLING_LEVEL_SCALE_H
#define AGC_LEVELLING_LEVEL_SCALE_H

#include <bit>
#include <cstdint>

namespace agc::levelling {

// The level given to a power of 0, or one below the normal range: far
// below any level a sample can have (a single sample of 1 in a 10 ms window
// at 8000 Hz is -19 dB of power).
inline constexpr float kNoLevelDb = -1000.0f;

// 10 log10(power).
inline float power_db(float power) {
  const uint32_t bits = std::bit_cast<uint32_t>(power);
  const int32_t biased = static_cast<int32_t>((bits >> 23) & 0xFFu);
  if (biased == 0 || (bits >> 31) != 0) return kNoLevelDb;
  // power = m * 2^e with m in [sqrt(1/2), sqrt(2)), so that
  // s = (m - 1) / (m + 1) stays within 0.1716 and four terms of
  // log2(m) = (2 / ln 2) (s + s^3 / 3 + s^5 / 5 + s^7 / 7 + ...) leave an
  // error below 1e-7.
  int32_t exponent = biased - 127;
  float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
  if (m > 1.41421356f) {
    m = m * 0.5f;
    exponent = exponent + 1;
  }
  const float s = (m - 1.0f) / (m + 1.0f);
  const float s2 = s * s;
  const float series =
      2.88539008f +
      s2 * (0.961796694f + s2 * (0.577078016f + s2 * 0.412198583f));
  const float log2_power = static_cast<float>(exponent) + s * series;
  return log2_power * 3.01029996f;  // 10 log10(2)
}

// 10^(db / 20), for db within +-700 (beyond it the result saturates to
// the single-precision range's ends).
inline float gain_from_db(float db) {
  float y = db * 0.166096405f;  // log2(10) / 20
  if (y > 127.0f) y = 127.0f;
  if (y < -126.0f) y = -126.0f;
  // y = i + f with i the nearest integer, |f| <= 1/2: 2^f = e^t with
  // t = f ln 2 within 0.347, whose Taylor series to t^7 leaves an error
  // below 2e-8.
  int32_t i = static_cast<int32_t>(y >= 0.0f ? y + 0.5f : y - 0.5f);
  const float t = (y - static_cast<float>(i)) * 0.693147181f;
  const float e =
      1.0f +
      t * (1.0f +
           t * (0.5f +
                t * (0.166666667f +
                     t * (0.0416666667f +
                          t * (0.00833333333f +
                               t * (0.00138888889f + t * 0.000198412698f))))));
  const float scale =
      std::bit_cast<float>(static_cast<uint32_t>(i + 127) << 23);
  return e * scale;
}

}  // namespace agc::levelling

#endif
