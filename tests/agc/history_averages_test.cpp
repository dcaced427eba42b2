// SPDX-License-Identifier: BSD-3-Clause
// The history's three running averages against a literal form of their
// rule, one average at a time, over histories of every fill and entries of
// every scale: around the binades where the sum stops having a fraction
// (2^23), stops converting to a signed integer (2^31) and saturates
// (2^32), and zero.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "agc/agc.h"
#include "agc/saturating_conversions.h"
#include "level_history.h"
#include "support/random_seed.h"

namespace {

// a = trunc((i / (i + 1)) * a + e / (i + 1)) in single precision, over
// the entries newest first.
uint32_t literal_average(const std::vector<uint32_t> &entries) {
  uint32_t average = 0;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const float kept = (static_cast<float>(i) / static_cast<float>(i + 1)) *
                       static_cast<float>(average);
    const float added =
        static_cast<float>(entries[i]) / static_cast<float>(i + 1);
    average = agc::truncate_to_uint32(kept + added);
  }
  return average;
}

// Also where the averages of small entries stop being worked out as
// divisions of whole numbers (above 55000).
constexpr std::array<uint32_t, 16> kEdges{
    0u,          1u,          32768u,      54999u,
    55000u,      55001u,      8388607u,    8388608u,
    8388609u,    16777217u,   2147483520u, 2147483647u,
    2147483648u, 2147483904u, 4294967040u, 4294967295u};

TEST(HistoryAverages, SameAsOneAverageAtATime) {
  std::mt19937_64 random(agc::test::random_seed());
  agc_state *state = agc_new_agc_state(48000);
  const uint32_t capacity = state->num_windows;
  for (int round = 0; round < 3000; ++round) {
    // Entries of one scale, as a stream's levels run, now and then an edge;
    // or, in every fourth round, a steady level with now and then a step
    // of one, whose means are mostly whole numbers.
    const int shift = static_cast<int>(random() % 33);
    const bool steady = round % 4 == 1;
    const uint32_t level =
        shift == 32 ? 0 : static_cast<uint32_t>(random()) >> shift;
    auto entry = [&]() -> uint32_t {
      if (steady) return level + (random() % 8 == 0 ? 1 : 0);
      if (random() % 8 == 0) return kEdges[random() % kEdges.size()];
      return shift == 32 ? 0 : static_cast<uint32_t>(random()) >> shift;
    };
    state->filled_windows = static_cast<uint32_t>(random() % (capacity + 1));
    if (round % 4 == 0) state->filled_windows = capacity;
    for (uint32_t i = 0; i < capacity; ++i) {
      state->base_peak[i] = entry();
      state->base_rms[i] = entry();
    }
    // Every entry at the top of its scale drives the sums to saturation.
    if (round == 0) {
      std::fill_n(state->base_peak, capacity, 4294967295u);
      std::fill_n(state->base_rms, capacity, 4294967295u);
    }
    const uint32_t peak = entry();
    const uint32_t filled = state->filled_windows;
    std::vector<uint32_t> peaks(state->base_peak, state->base_peak + filled);
    std::vector<uint32_t> levels(state->base_rms, state->base_rms + filled);
    std::vector<uint32_t> recorded{peak};
    recorded.insert(recorded.end(), peaks.begin(),
                    peaks.begin() + (filled < capacity ? filled : filled - 1));

    const agc::history_averages got = agc::average_history(*state, peak);
    ASSERT_EQ(got.previous_peak, literal_average(peaks)) << "round " << round;
    ASSERT_EQ(got.previous_rms, literal_average(levels)) << "round " << round;
    ASSERT_EQ(got.recorded_peak, literal_average(recorded))
        << "round " << round;
  }
  agc_free_agc_state(state);
}

}  // namespace
