/* Always-on assertion for the conditions the plugin treats as fatal, chiefly
 * exhausted memory for its own records.  Unlike assert() it survives NDEBUG,
 * and it reports through the C library's assertion facility, so the message
 * names the expression text exactly as written at the call site. */
#ifndef AGC_COMMON_FATAL_ASSERT_H
#define AGC_COMMON_FATAL_ASSERT_H

#include <assert.h>

#if defined(__GLIBC__)
#define FATAL_ASSERT(expression)                                           \
  ((expression) ? (void)0                                                  \
                : __assert_fail(#expression, __FILE__, __LINE__, __func__))
#else
#error "FATAL_ASSERT needs the C library's __assert_fail"
#endif

#endif
