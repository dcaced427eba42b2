// SPDX-License-Identifier: BSD-3-Clause
// The vector kernel's loads and stores in SSE2 (vector_target.h picks
// them): each gives the bits of the generic form in vector_kernel.h.
#ifndef AGC_FILTER_X86_VECTOR_KERNEL_SSE2_H
#define AGC_FILTER_X86_VECTOR_KERNEL_SSE2_H

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/vector_lanes.h"

namespace agc::filter::vector {

// The group's samples in as few loads as their bytes allow, never past
// them, converted in the lanes at once; 16-bit ones are first widened,
// each into the upper half of its 32-bit lane and shifted down with its
// sign.
template <size_t Bytes>
__m128i load_bytes(const void *from) {
  static_assert(Bytes % 2 == 0 && Bytes <= 16);
  if constexpr (Bytes == 16) {
    return _mm_loadu_si128(static_cast<const __m128i *>(from));
  } else if constexpr (Bytes >= 8) {
    const __m128i low = _mm_loadl_epi64(static_cast<const __m128i *>(from));
    if constexpr (Bytes == 8) return low;
    return _mm_unpacklo_epi64(
        low, load_bytes<Bytes - 8>(static_cast<const char *>(from) + 8));
  } else if constexpr (Bytes >= 4) {
    int32_t word;
    std::memcpy(&word, from, sizeof word);
    const __m128i low = _mm_cvtsi32_si128(word);
    if constexpr (Bytes == 4) return low;
    int16_t half;
    std::memcpy(&half, static_cast<const char *>(from) + 4, sizeof half);
    return _mm_insert_epi16(low, half, 2);
  } else {
    int16_t half;
    std::memcpy(&half, from, sizeof half);
    return _mm_cvtsi32_si128(half);
  }
}

template <size_t Group, sample_type Sample>
lanes read_inputs(const Sample *samples) {
  __m128i read = load_bytes<Group * sizeof(Sample)>(samples);
  if constexpr (sizeof(Sample) == 2)
    read = _mm_srai_epi32(_mm_unpacklo_epi16(read, read), 16);
  return (lanes)_mm_cvtepi32_ps(read);
}

// The 32-bit store: the conversion gives 0x80000000 for whatever lies
// outside the range, which is right below it; above it the lane's bits are
// flipped to 0x7fffffff, and NaN gives 0.
template <size_t Group>
sample_lanes store(int32_t *samples, const lanes &output) {
  const __m128 value = (__m128)output;
  const __m128i whole = _mm_cvttps_epi32(value);
  const __m128i above = _mm_castps_si128(
      _mm_cmpge_ps(value, _mm_set1_ps(2147483648.0f)));
  const __m128i number = _mm_castps_si128(_mm_cmpord_ps(value, value));
  const sample_lanes stored =
      (sample_lanes)_mm_and_si128(_mm_xor_si128(whole, above), number);
  std::memcpy(samples, &stored, Group * sizeof(int32_t));
  return stored;
}

// The 16-bit store, clamped as in the generic form.
template <size_t Group>
sample_lanes store(int16_t *samples, lanes output) {
  // max(low, x) and min(high, x) return x where the comparisons below fail.
  const __m128 clamped =
      _mm_min_ps(_mm_set1_ps(32767.0f),
                 _mm_max_ps(_mm_set1_ps(-32768.0f),
                            (__m128)output));
  const __m128i whole = _mm_cvttps_epi32(clamped);
  const __m128i narrow = _mm_packs_epi32(whole, whole);
  std::memcpy(samples, &narrow, Group * sizeof(int16_t));
  return (sample_lanes)whole;
}

}  // namespace agc::filter::vector

#endif
