# SPDX-License-Identifier: BSD-3-Clause
include $(sort $(wildcard $(BR2_EXTERNAL_AGC_ALSA_PLUGIN_PATH)/*/*.mk))
