# SPDX-License-Identifier: BSD-3-Clause
################################################################################
#
# agc-alsa-plugin
#
################################################################################

AGC_ALSA_PLUGIN_VERSION = 0.2.0
# The source tree that holds this folder (contrib/buildroot/agc-alsa-plugin);
# a copy of the package elsewhere sets the site to a release archive, or
# AGC_ALSA_PLUGIN_OVERRIDE_SRCDIR in local.mk to a checkout.
AGC_ALSA_PLUGIN_SITE = $(AGC_ALSA_PLUGIN_PKGDIR)/../../..
AGC_ALSA_PLUGIN_SITE_METHOD = local
AGC_ALSA_PLUGIN_LICENSE = BSD-3-Clause
AGC_ALSA_PLUGIN_LICENSE_FILES = LICENSE
# The headers, the pkg-config file and the CMake package, for packages that
# call the exported functions.
AGC_ALSA_PLUGIN_INSTALL_STAGING = YES
AGC_ALSA_PLUGIN_DEPENDENCIES = alsa-lib host-pkgconf
# The cmake-package infrastructure passes -DBUILD_TESTING=OFF, which
# leaves the tests and benchmarks (GoogleTest, Google Benchmark) out.

ifeq ($(BR2_PACKAGE_AGC_ALSA_PLUGIN_TOOL),y)
AGC_ALSA_PLUGIN_DEPENDENCIES += libsndfile cli11
AGC_ALSA_PLUGIN_CONF_OPTS += -DAGC_BUILD_TOOLS=ON
else
AGC_ALSA_PLUGIN_CONF_OPTS += -DAGC_BUILD_TOOLS=OFF
endif

# alsa-lib reads /etc/alsa/conf.d, not the folder the examples are
# installed to: the links make agc_playback and agc_capture known, as
# alsa-plugins links its own configuration files.  Their switches start
# off, so nothing is processed until a mixer client turns them on.
define AGC_ALSA_PLUGIN_LINK_EXAMPLES
	mkdir -p $(TARGET_DIR)/etc/alsa/conf.d
	for conf in 60-agc-playback.conf 60-agc-capture.conf; do \
		ln -sf /usr/share/alsa/alsa.conf.d/$$conf \
			$(TARGET_DIR)/etc/alsa/conf.d/$$conf || exit 1; \
	done
endef
AGC_ALSA_PLUGIN_POST_INSTALL_TARGET_HOOKS += AGC_ALSA_PLUGIN_LINK_EXAMPLES

$(eval $(cmake-package))
