// SPDX-License-Identifier: BSD-3-Clause
/* Marks the functions and objects the shared object exports.  Everything
 * else is compiled with hidden visibility and kept local by the export map. */
#ifndef AGC_COMMON_API_H
#define AGC_COMMON_API_H

#if defined(__GNUC__)
#define AGC_API __attribute__((visibility("default")))
#else
#define AGC_API
#endif

#endif
