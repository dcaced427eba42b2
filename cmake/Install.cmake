# SPDX-License-Identifier: BSD-3-Clause
# What `cmake --install` and the uninstall target put on a system: the
# plugin, the headers of its exported C functions, a pkg-config file and a
# CMake package for code that links them, the offline processing tool, the
# program that makes the switch before the first stream (agc_switch),
# example PCM definitions for alsa's conf.d and the manual pages.  Every
# file goes below the prefix (and DESTDIR); the folders are options
# (cmake/Options.cmake).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(AGC_INCLUDE_SUBDIR agc_alsa_plugin)
set(AGC_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/agc_alsa_plugin")

# The headers of the exported functions, in their layout under
# include/agc_alsa_plugin, so that their own includes ("common/api.h")
# resolve from the one include folder.
set(agc_installed_headers
  common/api.h
  agc/agc.h
  filter/filter.h
  fixed_point/fixed_point.h
  plugin_control/plugin_control.h)
set(agc_example_configs 60-agc-playback.conf 60-agc-capture.conf)

# What the install-time steps (cmake/InstallSteps.cmake) need of this
# build; the prefix is only known when the install runs.
set(AGC_INSTALL_RECORDS_DIR "${PROJECT_BINARY_DIR}/agc_installs")
set(AGC_INSTALL_GENERATED_DIR "${PROJECT_BINARY_DIR}/agc_install_files")
set(agc_install_dirs
  "${AGC_ALSA_PLUGIN_DIR}"
  "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  "${AGC_CMAKE_PACKAGE_DIR}"
  "${CMAKE_INSTALL_BINDIR}"
  "${AGC_ALSA_CONF_DIR}"
  "${CMAKE_INSTALL_MANDIR}/man1"
  "${CMAKE_INSTALL_MANDIR}/man7")
foreach(header IN LISTS agc_installed_headers)
  get_filename_component(header_dir "${header}" DIRECTORY)
  list(APPEND agc_install_dirs
    "${CMAKE_INSTALL_INCLUDEDIR}/${AGC_INCLUDE_SUBDIR}/${header_dir}")
endforeach()
set(agc_install_settings "${PROJECT_BINARY_DIR}/agc_install_settings.cmake")
set(agc_settings_text "")
foreach(setting
    PROJECT_SOURCE_DIR PROJECT_VERSION AGC_INSTALL_RECORDS_DIR
    AGC_INSTALL_GENERATED_DIR AGC_ALSA_PLUGIN_DIR AGC_ALSA_SEARCHED_PLUGIN_DIR
    CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR AGC_INCLUDE_SUBDIR
    agc_install_dirs agc_example_configs)
  string(APPEND agc_settings_text "set(${setting} [==[${${setting}}]==])\n")
endforeach()
file(WRITE "${agc_install_settings}" "${agc_settings_text}")

install(CODE "include(\"${agc_install_settings}\")")
install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/InstallSteps.cmake")
install(CODE "agc_install_begin()")

if(TARGET asound_module_pcm_agc_alsa_plugin)
  install(TARGETS asound_module_pcm_agc_alsa_plugin
    LIBRARY DESTINATION "${AGC_ALSA_PLUGIN_DIR}")
endif()

foreach(header IN LISTS agc_installed_headers)
  get_filename_component(header_dir "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/include/agc_alsa_plugin/${header}"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${AGC_INCLUDE_SUBDIR}/${header_dir}")
endforeach()

if(TARGET agc_process)
  install(TARGETS agc_process agc_switch RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  list(GET AGC_MANUAL_PAGES 0 agc_tool_page)
  list(GET AGC_MANUAL_PAGES 2 agc_switch_page)
  install(FILES "${agc_tool_page}" "${agc_switch_page}"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()
list(GET AGC_MANUAL_PAGES 1 agc_plugin_page)
install(FILES "${agc_plugin_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man7")

# The CMake package finds its folders relative to its own, so it also works
# from a folder the files were unpacked to (a sysroot, a private root).
set(AGC_CONFIG_INCLUDE_DIR "${CMAKE_INSTALL_INCLUDEDIR}/${AGC_INCLUDE_SUBDIR}")
configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/agc_alsa_plugin-config.cmake.in"
  "${PROJECT_BINARY_DIR}/agc_alsa_plugin-config.cmake"
  INSTALL_DESTINATION "${AGC_CMAKE_PACKAGE_DIR}"
  PATH_VARS AGC_CONFIG_INCLUDE_DIR AGC_ALSA_PLUGIN_DIR)
# Before 1.0 a minor version may change the exported functions.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/agc_alsa_plugin-config-version.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/agc_alsa_plugin-config.cmake"
    "${PROJECT_BINARY_DIR}/agc_alsa_plugin-config-version.cmake"
  DESTINATION "${AGC_CMAKE_PACKAGE_DIR}")

# The pkg-config file and the examples are written when the install runs,
# for the prefix actually installed to.
install(CODE "agc_write_installed_configs()")
install(FILES "${AGC_INSTALL_GENERATED_DIR}/agc_alsa_plugin.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
list(TRANSFORM agc_example_configs PREPEND "${AGC_INSTALL_GENERATED_DIR}/"
  OUTPUT_VARIABLE agc_generated_examples)
install(FILES ${agc_generated_examples} DESTINATION "${AGC_ALSA_CONF_DIR}")

# Last rule: by now CMake has listed every installed file.
install(CODE "agc_install_end()")

add_custom_target(uninstall
  COMMAND "${CMAKE_COMMAND}" "-DRECORDS_DIR=${AGC_INSTALL_RECORDS_DIR}"
    -P "${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake"
  COMMENT "Removing the files of the latest install")
