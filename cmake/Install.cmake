# SPDX-License-Identifier: BSD-3-Clause
# What `cmake --install`, `cpack -G DEB` and the uninstall target put on a
# system: the plugin into alsa-lib's plugin folder, the headers of its
# exported C functions, a pkg-config file for code that links them, the
# offline processing tool and example PCM definitions for alsa's conf.d.
# Its folders are options (cmake/Options.cmake): AGC_ALSA_PLUGIN_DIR and
# AGC_ALSA_CONF_DIR.
include(GNUInstallDirs)
set(AGC_INCLUDE_SUBDIR agc_alsa_plugin)

# The headers of the exported functions, in their layout under
# include/agc_alsa_plugin, so that their own includes ("common/api.h")
# resolve from the one include folder.
set(agc_installed_headers
  common/api.h
  agc/agc.h
  filter/filter.h
  fixed_point/fixed_point.h
  plugin_control/plugin_control.h)

# The uninstall target removes what the installs recorded: the files, and
# the folders that did not exist before.  CPack's staging installs are not
# recorded (CPACK_PROJECT_CONFIG_FILE marks them).
set(AGC_INSTALL_MANIFEST "${PROJECT_BINARY_DIR}/agc_install_manifest.txt")
set(AGC_CREATED_DIRS_FILE "${PROJECT_BINARY_DIR}/agc_install_created_dirs.txt")
set(agc_install_dirs
  "${AGC_ALSA_PLUGIN_DIR}"
  "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  "${CMAKE_INSTALL_BINDIR}"
  "${AGC_ALSA_CONF_DIR}")
foreach(header IN LISTS agc_installed_headers)
  get_filename_component(header_dir "${header}" DIRECTORY)
  list(APPEND agc_install_dirs
    "${CMAKE_INSTALL_INCLUDEDIR}/${AGC_INCLUDE_SUBDIR}/${header_dir}")
endforeach()
install(CODE "
  include(\"${PROJECT_SOURCE_DIR}/cmake/RecordCreatedDirs.cmake\")
  agc_missing_dirs(agc_created_dirs \"${agc_install_dirs}\")")

if(TARGET asound_module_pcm_agc_alsa_plugin)
  install(TARGETS asound_module_pcm_agc_alsa_plugin
    LIBRARY DESTINATION "${AGC_ALSA_PLUGIN_DIR}")
endif()

foreach(header IN LISTS agc_installed_headers)
  get_filename_component(header_dir "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/include/agc_alsa_plugin/${header}"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${AGC_INCLUDE_SUBDIR}/${header_dir}")
endforeach()

# The pkg-config file is written at install time, so that it names the
# prefix actually installed to (cpack installs to /usr whatever the build
# was configured with).
set(AGC_PC_FILE "${PROJECT_BINARY_DIR}/agc_alsa_plugin.pc")
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(includedir \"\\\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/${AGC_INCLUDE_SUBDIR}\")
  set(plugindir \"${AGC_ALSA_PLUGIN_DIR}\")
  if(NOT IS_ABSOLUTE \"\${plugindir}\")
    set(plugindir \"\\\${prefix}/\${plugindir}\")
  endif()
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/agc_alsa_plugin.pc.in\"
    \"${AGC_PC_FILE}\" @ONLY)")
install(FILES "${AGC_PC_FILE}" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

if(TARGET agc_process)
  install(TARGETS agc_process RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

install(FILES
    "${PROJECT_SOURCE_DIR}/examples/50-agc-playback.conf"
    "${PROJECT_SOURCE_DIR}/examples/50-agc-capture.conf"
  DESTINATION "${AGC_ALSA_CONF_DIR}")

# Last rule: by now CMake has listed every installed file.
install(CODE "
  if(NOT \"\$ENV{AGC_CPACK_STAGING}\")
    agc_record_lines(\"${AGC_INSTALL_MANIFEST}\" \"\${CMAKE_INSTALL_MANIFEST_FILES}\")
    agc_record_lines(\"${AGC_CREATED_DIRS_FILE}\" \"\${agc_created_dirs}\")
  endif()")

add_custom_target(uninstall
  COMMAND "${CMAKE_COMMAND}"
    "-DMANIFEST=${AGC_INSTALL_MANIFEST}"
    "-DCREATED_DIRS=${AGC_CREATED_DIRS_FILE}"
    -P "${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake"
  COMMENT "Removing the installed files")

# Debian package with the same files.
set(CPACK_PACKAGE_NAME agc-alsa-plugin)
set(CPACK_PACKAGE_VENDOR "agc_alsa_plugin developers")
set(CPACK_PACKAGE_CONTACT "agc_alsa_plugin developers <agc-alsa-plugin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "ALSA PCM plugin with automatic gain control, and an offline processing tool")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnuplot-nox, alsa-utils")
set(CPACK_GENERATOR DEB)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake")
file(WRITE "${CPACK_PROJECT_CONFIG_FILE}" "set(ENV{AGC_CPACK_STAGING} 1)\n")
include(CPack)
