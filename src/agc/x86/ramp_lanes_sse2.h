// SPDX-License-Identifier: BSD-3-Clause
/* The gain ramp's block of four frames in SSE2 (vector_target.h picks
 * it): the bits and the verdict of the generic form in ramp/ramp_lanes.h,
 * in fewer instructions than the compiler finds for that form.  A block
 * costs no more than its loads, conversions, products and stores: each
 * scaled sample's magnitude is its bits less the sign, one comparison
 * tests it against the clip level and the sample range at once, and one
 * mask move gives the verdict of every lane. */
#ifndef AGC_X86_RAMP_LANES_SSE2_H
#define AGC_X86_RAMP_LANES_SSE2_H

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace agc::ramp::x86 {

/* The largest magnitude a scaled sample may have: at most the clip level,
 * and below the range's 2^15 or 2^31, which for floats is at most the one
 * just below it (2^15 - 2^-9, 2^31 - 2^7).  NaN passes no comparison, as
 * in the generic form. */
template <typename Sample>
float largest_without_cut(float clip_level) {
  constexpr float kBelowRange =
      sizeof(Sample) == 2 ? 32767.998046875f : 2147483520.0f;
  return std::min(clip_level, kBelowRange);
}

inline __m128 magnitude(__m128 y) {
  return _mm_and_ps(y, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
}

/* The samples of a vector as floats: 16-bit ones widened into the upper
 * half of each 32-bit lane and shifted down with their sign. */
inline __m128 low_half_floats(__m128i samples16) {
  return _mm_cvtepi32_ps(
      _mm_srai_epi32(_mm_unpacklo_epi16(samples16, samples16), 16));
}

inline __m128 high_half_floats(__m128i samples16) {
  return _mm_cvtepi32_ps(
      _mm_srai_epi32(_mm_unpackhi_epi16(samples16, samples16), 16));
}

/* Four frames of one or two channels from `first` (the block's first
 * sample); `four` holds the four frames' gains.  Writes them (unless only
 * looking) and returns true where no scaled sample needs a cut or
 * saturation, writes nothing otherwise. */
template <bool Write, uint16_t Channels, typename Sample>
[[gnu::always_inline]] inline bool block_without_cut(const Sample *input, Sample *output,
                       std::size_t first, __m128 four, float clip_level) {
  static_assert(Channels == 1 || Channels == 2);
  const __m128 limit = _mm_set1_ps(largest_without_cut<Sample>(clip_level));
  __m128 y[Channels];
  if constexpr (Channels == 1) {
    if constexpr (sizeof(Sample) == 2) {
      y[0] = low_half_floats(
          _mm_loadl_epi64(reinterpret_cast<const __m128i *>(input + first)));
    } else {
      y[0] = _mm_cvtepi32_ps(
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(input + first)));
    }
    y[0] = _mm_mul_ps(y[0], four);
  } else {
    const __m128 gains[2] = {_mm_unpacklo_ps(four, four),
                             _mm_unpackhi_ps(four, four)};
    if constexpr (sizeof(Sample) == 2) {
      const __m128i read =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(input + first));
      y[0] = low_half_floats(read);
      y[1] = high_half_floats(read);
    } else {
      for (int v = 0; v < 2; ++v)
        y[v] = _mm_cvtepi32_ps(_mm_loadu_si128(
            reinterpret_cast<const __m128i *>(input + first + 4 * v)));
    }
    for (int v = 0; v < 2; ++v) y[v] = _mm_mul_ps(y[v], gains[v]);
  }
  __m128 inside = _mm_cmple_ps(magnitude(y[0]), limit);
  if constexpr (Channels == 2)
    inside = _mm_and_ps(inside, _mm_cmple_ps(magnitude(y[1]), limit));
  if (_mm_movemask_ps(inside) != 0xF) return false;
  if constexpr (Write) {
    __m128i whole[Channels];
    for (int v = 0; v < Channels; ++v) whole[v] = _mm_cvttps_epi32(y[v]);
    if constexpr (sizeof(Sample) == 2) {
      // Inside the range, the saturating narrowing only narrows.
      const __m128i narrow = _mm_packs_epi32(
          whole[0], Channels == 2 ? whole[Channels - 1] : whole[0]);
      if constexpr (Channels == 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(output + first), narrow);
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(output + first), narrow);
      }
    } else {
      for (int v = 0; v < Channels; ++v)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(output + first + 4 * v),
                         whole[v]);
    }
  }
  return true;
}

}  // namespace agc::ramp::x86

#endif
