# SPDX-License-Identifier: BSD-3-Clause
SUMMARY = "ALSA PCM plugin with automatic gain control"
DESCRIPTION = "An ALSA external filter PCM plugin that puts automatic gain \
control on any ALSA stream, switched on and off by a mixer control, with \
example PCMs and an offline tool that runs the same gain control over \
sound files."
SECTION = "libs/multimedia"
LICENSE = "BSD-3-Clause"
LIC_FILES_CHKSUM = "file://LICENSE;md5=5dedb918a981b693d9897911ca0ed4c1"

# Built from the source tree that holds this recipe (contrib/yocto), read
# while the recipe is parsed.  A layer that keeps a copy of the recipe
# elsewhere drops these lines and sets SRC_URI to a release archive or a
# git repository (with S).
AGC_SOURCE_TREE := "${@os.path.abspath(os.path.join(d.getVar('THISDIR'), '..', '..'))}"
EXTERNALSRC ?= "${AGC_SOURCE_TREE}"
inherit externalsrc

DEPENDS = "alsa-lib"
inherit cmake pkgconfig

# The tests and benchmarks need GoogleTest and Google Benchmark.
EXTRA_OECMAKE = "-DBUILD_TESTING=OFF"

PACKAGECONFIG ??= "tool"
PACKAGECONFIG[tool] = "-DAGC_BUILD_TOOLS=ON,-DAGC_BUILD_TOOLS=OFF,libsndfile1 cli11"

# alsa-lib reads /etc/alsa/conf.d: the links make the example PCMs known,
# as alsa-plugins links its own configuration files.  Their switches start
# off, so nothing is processed until a mixer client turns them on.
do_install:append() {
	install -d ${D}${sysconfdir}/alsa/conf.d
	for conf in 60-agc-playback.conf 60-agc-capture.conf; do
		ln -s ${datadir}/alsa/alsa.conf.d/$conf ${D}${sysconfdir}/alsa/conf.d/$conf
	done
}

# Split as alsa-plugins splits its plugins: the module in
# libasound-module-<type> (with its example PCMs), the tool apart, so a
# device that wants the plugin pulls in neither libsndfile nor the C++
# runtime, and the headers, pkg-config file and CMake package in -dev.
# The recipe's own package installs the plugin.
AGC_PLUGIN_PACKAGE = "libasound-module-pcm-agc-alsa-plugin"
PACKAGES =+ "${AGC_PLUGIN_PACKAGE} ${PN}-tool"
FILES:${AGC_PLUGIN_PACKAGE} = " \
	${libdir}/alsa-lib/libasound_module_pcm_agc_alsa_plugin.so \
	${datadir}/alsa/alsa.conf.d/60-agc-*.conf \
	${sysconfdir}/alsa/conf.d/60-agc-*.conf \
"
FILES:${PN}-tool = "${bindir}/agc_process ${bindir}/agc_switch"
FILES:${PN}-dbg += "${libdir}/alsa-lib/.debug"
ALLOW_EMPTY:${PN} = "1"
RDEPENDS:${PN} = "${AGC_PLUGIN_PACKAGE}"
RRECOMMENDS:${AGC_PLUGIN_PACKAGE} = "alsa-utils-amixer"
