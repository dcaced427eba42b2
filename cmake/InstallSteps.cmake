# SPDX-License-Identifier: BSD-3-Clause
# The steps of an install that depend on where it goes, run by
# `cmake --install` after the build's settings (agc_install_settings.cmake
# in the build folder) are read.
include("${PROJECT_SOURCE_DIR}/cmake/InstallRecords.cmake")

# A folder of the build's settings as installed: below the prefix unless
# absolute.
function(agc_installed_dir out_var dir)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  cmake_path(SET dir NORMALIZE "${dir}")
  string(REGEX REPLACE "(.)/$" "\\1" dir "${dir}")
  set(${out_var} "${dir}" PARENT_SCOPE)
endfunction()

# Notes the folders this install creates.
macro(agc_install_begin)
  set(agc_real_dirs)
  foreach(dir IN LISTS agc_install_dirs)
    agc_installed_dir(dir "${dir}")
    list(APPEND agc_real_dirs "$ENV{DESTDIR}${dir}")
  endforeach()
  agc_missing_dirs(agc_created_dirs "${agc_real_dirs}")
endmacro()

macro(agc_install_end)
  set(agc_written)
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    list(APPEND agc_written "$ENV{DESTDIR}${file}")
  endforeach()
  agc_record_install("${AGC_INSTALL_RECORDS_DIR}"
    "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" "${agc_written}" "${agc_created_dirs}")
endmacro()

# Writes the pkg-config file and the example configurations for this
# prefix into AGC_INSTALL_GENERATED_DIR.  Where the plugin's folder is not
# the one alsa-lib searches, the examples name the plugin by its path.
function(agc_write_installed_configs)
  agc_installed_dir(plugindir "${AGC_ALSA_PLUGIN_DIR}")
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  agc_installed_dir(libdir "${CMAKE_INSTALL_LIBDIR}")
  agc_installed_dir(includedir "${CMAKE_INSTALL_INCLUDEDIR}/${AGC_INCLUDE_SUBDIR}")
  foreach(var libdir includedir plugindir)
    string(REPLACE "${prefix}/" "\${prefix}/" ${var} "${${var}}")
  endforeach()
  configure_file("${PROJECT_SOURCE_DIR}/cmake/agc_alsa_plugin.pc.in"
    "${AGC_INSTALL_GENERATED_DIR}/agc_alsa_plugin.pc" @ONLY)

  agc_installed_dir(plugindir "${AGC_ALSA_PLUGIN_DIR}")
  set(type_block "")
  if(NOT plugindir STREQUAL AGC_ALSA_SEARCHED_PLUGIN_DIR)
    set(type_block
      "# Installed outside alsa-lib's plugin folder (${AGC_ALSA_SEARCHED_PLUGIN_DIR}):\n"
      "# the plugin type names the plugin's path.\n"
      "pcm_type.agc_alsa_plugin {\n"
      "\tlib \"${plugindir}/libasound_module_pcm_agc_alsa_plugin.so\"\n"
      "}\n\n")
    string(JOIN "" type_block ${type_block})
  endif()
  foreach(config IN LISTS agc_example_configs)
    file(READ "${PROJECT_SOURCE_DIR}/examples/${config}" text)
    # The type block follows the licence line.
    string(REGEX REPLACE "^(# SPDX[^\n]*\n)" "\\1${type_block}" text "${text}")
    file(WRITE "${AGC_INSTALL_GENERATED_DIR}/${config}" "${text}")
  endforeach()
endfunction()
