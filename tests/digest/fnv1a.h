// SPDX-License-Identifier: BSD-3-Clause
// 64-bit FNV-1a over the little-endian bytes of integers, so that a digest
// does not depend on the byte order or word size of the machine.
#ifndef AGC_TESTS_DIGEST_FNV1A_H
#define AGC_TESTS_DIGEST_FNV1A_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

class Fnv1a {
 public:
  template <typename Integer>
  void add(Integer value) {
    static_assert(std::is_integral_v<Integer>);
    auto bits = static_cast<std::make_unsigned_t<Integer>>(value);
    for (std::size_t byte = 0; byte < sizeof bits; ++byte) {
      hash_ = (hash_ ^ ((bits >> (8 * byte)) & 0xffu)) * 0x100000001b3u;
    }
  }

  template <typename Integer>
  void add(const Integer *values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) add(values[i]);
  }

  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325u;
};

#endif
