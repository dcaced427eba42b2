# SPDX-License-Identifier: BSD-3-Clause
# Prints, sorted, every file an install with prefix $1 must put on the
# system.  The rest comes from the build's settings in the environment:
# LIBDIR BINDIR INCLUDEDIR MANDIR CONF_DIR and PLUGIN_DIR (relative to the prefix
# unless absolute), and TOOL (0 for a build without the offline tool).
expected_files() {
  local prefix=$1 header
  under_prefix() { case $1 in /*) echo "$1" ;; *) echo "$prefix/$1" ;; esac; }
  {
    echo "$(under_prefix "$PLUGIN_DIR")/libasound_module_pcm_agc_alsa_plugin.so"
    for header in common/api.h agc/agc.h filter/filter.h \
      fixed_point/fixed_point.h plugin_control/plugin_control.h; do
      echo "$(under_prefix "$INCLUDEDIR")/agc_alsa_plugin/$header"
    done
    echo "$(under_prefix "$LIBDIR")/pkgconfig/agc_alsa_plugin.pc"
    echo "$(under_prefix "$LIBDIR")/cmake/agc_alsa_plugin/agc_alsa_plugin-config.cmake"
    echo "$(under_prefix "$LIBDIR")/cmake/agc_alsa_plugin/agc_alsa_plugin-config-version.cmake"
    echo "$(under_prefix "$MANDIR")/man7/agc_alsa_plugin.7"
    if [ "${TOOL:-1}" != 0 ]; then
      echo "$(under_prefix "$BINDIR")/agc_process"
      echo "$(under_prefix "$BINDIR")/agc_switch"
      echo "$(under_prefix "$MANDIR")/man1/agc_process.1"
      echo "$(under_prefix "$MANDIR")/man1/agc_switch.1"
    fi
    echo "$(under_prefix "$CONF_DIR")/60-agc-playback.conf"
    echo "$(under_prefix "$CONF_DIR")/60-agc-capture.conf"
  } | sort
}

# Files (and links) below folder $1, as absolute paths on the target: the
# folder is a DESTDIR, or / for $2 (a prefix) and what is below it.
files_below() {
  (cd "$1$2" && find . \( -type f -o -type l \) | sed "s|^\.|$2|" | sort)
}
