// SPDX-License-Identifier: BSD-3-Clause
// Every form of the running means' weight table against the division it
// stands for, done by the machine running the test: (n - 1) / n in double
// and in single precision, and the unpacked forms of both.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "agc/kept_weights.h"

namespace {

TEST(KeptWeights, EveryFormHoldsTheRoundedQuotient) {
  constexpr auto single = agc::single_kept_weights<agc::kMaxWeightIndex + 1>();
  namespace unpacked = agc::exact::unpacked;
  for (uint32_t n = 1; n <= agc::kMaxWeightIndex; ++n) {
    const double wide = static_cast<double>(n - 1) / static_cast<double>(n);
    const float narrow = static_cast<float>(n - 1) / static_cast<float>(n);
    ASSERT_EQ(std::bit_cast<uint64_t>(agc::kKeptWeights[n]),
              std::bit_cast<uint64_t>(wide))
        << n;
    ASSERT_EQ(std::bit_cast<uint32_t>(single[n]),
              std::bit_cast<uint32_t>(narrow))
        << n;
    ASSERT_EQ(std::bit_cast<uint64_t>(
                  unpacked::to_double(agc::kUnpackedKeptWeights<53>[n])),
              std::bit_cast<uint64_t>(wide))
        << n;
    // The single-precision form unpacked: its 24 bits at the top of the
    // significand, the exponent of the packed value.
    const unpacked::value expected =
        unpacked::divide<24>(unpacked::from_integer<24>(n - 1), n);
    ASSERT_EQ(agc::kUnpackedKeptWeights<24>[n].significand,
              expected.significand)
        << n;
    ASSERT_EQ(agc::kUnpackedKeptWeights<24>[n].exponent, expected.exponent)
        << n;
    if (n > 1) {
      ASSERT_EQ(std::bit_cast<uint64_t>(unpacked::to_double(
                    agc::kUnpackedKeptWeights<24>[n])),
                std::bit_cast<uint64_t>(static_cast<double>(narrow)))
          << n;
    }
  }
}

}  // namespace
