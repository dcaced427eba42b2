// SPDX-License-Identifier: BSD-3-Clause
/* Always-on assertion for the conditions the plugin treats as fatal, chiefly
 * exhausted memory for its own records.  Unlike assert() it survives NDEBUG.
 * A failure prints what glibc's assert() prints, naming the expression text
 * exactly as written at the call site, and aborts; it needs nothing of the C
 * library beyond stdio and abort(), so it builds on glibc and musl alike. */
#ifndef AGC_COMMON_FATAL_ASSERT_H
#define AGC_COMMON_FATAL_ASSERT_H

#include <errno.h>  /* program_invocation_short_name */
#include <stdio.h>
#include <stdlib.h>

namespace agc::common {

/* "PROGRAM: FILE:LINE: FUNCTION: Assertion `EXPRESSION' failed." on
 * stderr, as glibc words it, then abort(). */
[[noreturn, gnu::cold, gnu::noinline]] inline void fatal_assert_failed(
    const char *expression, const char *file, unsigned int line,
    const char *function) noexcept {
  const char *program = program_invocation_short_name;
  fprintf(stderr, "%s%s%s:%u: %s: Assertion `%s' failed.\n", program,
          program[0] != '\0' ? ": " : "", file, line, function, expression);
  fflush(stderr);
  abort();
}

}  // namespace agc::common

#define FATAL_ASSERT(expression)                                        \
  ((expression) ? (void)0                                               \
                : agc::common::fatal_assert_failed(#expression, __FILE__, \
                                                   __LINE__, __func__))

#endif
