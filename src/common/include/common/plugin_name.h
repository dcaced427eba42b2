// SPDX-License-Identifier: BSD-3-Clause
/* The plugin's name in its messages, and in those of its switch elements. */
#ifndef AGC_COMMON_PLUGIN_NAME_H
#define AGC_COMMON_PLUGIN_NAME_H

#define AGC_PLUGIN_NAME "Tovi AGC alsa plugin"

#endif
