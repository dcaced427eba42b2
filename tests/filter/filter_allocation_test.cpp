// SPDX-License-Identifier: BSD-3-Clause
// Exhausted memory in the constructor: each missing block ends the process
// with an assertion naming it, and the arrays are all requested before any
// is checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "filter/filter.h"

namespace {

// Calls counted and failed while armed; a death test arms it in the child.
bool armed = false;
int calls = 0;
std::set<int> failing_calls;

}  // namespace

extern "C" void *__real_calloc(size_t count, size_t size);

extern "C" void *__wrap_calloc(size_t count, size_t size) {
  if (!armed) return __real_calloc(count, size);
  ++calls;
  std::fprintf(stderr, "calloc call %d\n", calls);
  if (failing_calls.count(calls) != 0) return nullptr;
  return __real_calloc(count, size);
}

namespace {

void construct_failing(std::set<int> calls_to_fail) {
  failing_calls = std::move(calls_to_fail);
  calls = 0;
  armed = true;
  filter_new_filter_state(2, 48000);
  armed = false;
}

struct failure_case {
  std::set<int> failing;  // 1 is the record, 2..5 the arrays in order
  const char *expected;   // regex on the dying process's stderr
};

TEST(FilterAllocationDeathTest, FirstMissingBlockIsNamedAfterAllRequests) {
  const failure_case cases[] = {
      {{1}, "calloc call 1\n.*filter_state != NULL"},
      {{2}, "calloc call 5\n.*filter_state->previous_inputs"},
      {{3}, "calloc call 5\n.*filter_state->previous_outputs"},
      {{4}, "calloc call 5\n.*filter_state->denominator"},
      {{5}, "calloc call 5\n.*filter_state->numerator"},
      {{3, 5}, "calloc call 5\n.*filter_state->previous_outputs"},
      {{2, 3, 4, 5}, "calloc call 5\n.*filter_state->previous_inputs"},
  };
  for (const failure_case &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_DEATH(construct_failing(c.failing), c.expected);
  }
}

}  // namespace
