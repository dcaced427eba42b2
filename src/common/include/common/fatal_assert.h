// SPDX-License-Identifier: BSD-3-Clause
/* Always-on assertion for the conditions the plugin treats as fatal, chiefly
 * exhausted memory for its own records.  Unlike assert() it survives NDEBUG,
 * and it reports through the C library's assertion facility, so the message
 * names the expression text exactly as written at the call site. */
#ifndef AGC_COMMON_FATAL_ASSERT_H
#define AGC_COMMON_FATAL_ASSERT_H

#include <assert.h>

#if defined(__GLIBC__)
/* <assert.h> leaves the reporting function undeclared under NDEBUG; this is
 * the C library's own declaration of it. */
#ifdef __cplusplus
extern "C" void __assert_fail(const char *assertion, const char *file,
                              unsigned int line, const char *function) noexcept
    __attribute__((__noreturn__));
#else
extern void __assert_fail(const char *assertion, const char *file,
                          unsigned int line, const char *function)
    __attribute__((__noreturn__));
#endif
#define FATAL_ASSERT(expression)                                           \
  ((expression) ? (void)0                                                  \
                : __assert_fail(#expression, __FILE__, __LINE__, __func__))
#else
#error "FATAL_ASSERT needs the C library's __assert_fail"
#endif

#endif
