# SPDX-License-Identifier: BSD-3-Clause
# Every cache option of the build, with its default.  The folders that
# follow from alsa-lib's own (the plugin folder) need pkg-config's answer,
# so this file is included after alsa-lib is found.  CMakePresets.json
# names the combinations the test stages build.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# What is built.  The tests and benchmarks need GoogleTest and Google
# Benchmark; they are built by default when this is the project being built
# for its own development, not when another project adds it with
# add_subdirectory.  CMake's BUILD_TESTING=OFF, which embedded build systems
# (Buildroot, Yocto) pass to every package, turns both off whatever else is
# set.
if(DEFINED BUILD_TESTING AND NOT BUILD_TESTING)
  set(agc_development_default OFF)
else()
  set(agc_development_default ${PROJECT_IS_TOP_LEVEL})
endif()
option(AGC_BUILD_TESTS "Build the test suite" ${agc_development_default})
option(AGC_BUILD_BENCHMARKS "Build the benchmarks" ${agc_development_default})
if(DEFINED BUILD_TESTING AND NOT BUILD_TESTING)
  if(AGC_BUILD_TESTS OR AGC_BUILD_BENCHMARKS)
    message(STATUS "BUILD_TESTING is off: no tests and no benchmarks")
  endif()
  set(AGC_BUILD_TESTS OFF)
  set(AGC_BUILD_BENCHMARKS OFF)
endif()
option(AGC_BUILD_PEER_BENCHMARKS
  "Build the benchmark against other projects' AGCs (needs their packages)" OFF)
option(AGC_BUILD_INSN_COUNT_DRIVER
  "Build the driver of scripts/insn-count.sh" ${AGC_BUILD_BENCHMARKS})
option(AGC_BUILD_PEER_COUNT_DRIVER
  "Build the driver of scripts/insn-count-targets.sh that counts other projects' AGCs (needs their packages)"
  OFF)
# The offline tool needs libsndfile and CLI11 of the machine it runs on;
# a cross build is for the device, which has neither.
if(CMAKE_CROSSCOMPILING)
  set(agc_build_tools_default OFF)
else()
  set(agc_build_tools_default ON)
endif()
option(AGC_BUILD_TOOLS "Build the offline processing tool" ${agc_build_tools_default})
option(AGC_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(AGC_VM_TESTS "Add the tests that boot a virtual machine (scripts/vm)" OFF)

# How it is compiled.
option(AGC_WERROR "Treat warnings as errors" OFF)
option(AGC_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(AGC_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
# AUTO takes the integer routines on targets without floating-point
# hardware, where every IEEE operation would be a soft-float library call
# (src/exact_arithmetic decides).
set(AGC_INTEGER_ARITHMETIC AUTO CACHE STRING
  "Integer routines in place of soft-float calls: AUTO, ON or OFF")
set_property(CACHE AGC_INTEGER_ARITHMETIC PROPERTY STRINGS AUTO ON OFF)

# The build machine's agc_speech_sample, for a cross build: the offline
# tool's expected output (tests/digest/expected) is for the sample it
# writes, which the target's own program, under emulation, need not match.
set(AGC_SPEECH_SAMPLE "" CACHE FILEPATH
  "agc_speech_sample of the build machine, to write the tool test's sample")

# Where an install puts what alsa-lib reads.  The plugin goes below the
# prefix, as every other file; alsa-lib itself looks for plugins only in
# the folder it was built with (the `alsa` pkg-config package's libdir plus
# /alsa-lib), so an install anywhere else names the plugin by its full path
# in the installed configuration (cmake/Install.cmake).  A sysroot that
# pkg-config prefixes to that folder is the build machine's view of the
# target, not a path on it.
pkg_get_variable(agc_alsa_libdir alsa libdir)
if(DEFINED ENV{PKG_CONFIG_SYSROOT_DIR} AND NOT "$ENV{PKG_CONFIG_SYSROOT_DIR}" STREQUAL "")
  string(LENGTH "$ENV{PKG_CONFIG_SYSROOT_DIR}" agc_sysroot_length)
  string(SUBSTRING "${agc_alsa_libdir}" 0 ${agc_sysroot_length} agc_libdir_head)
  if(agc_libdir_head STREQUAL "$ENV{PKG_CONFIG_SYSROOT_DIR}")
    string(SUBSTRING "${agc_alsa_libdir}" ${agc_sysroot_length} -1 agc_alsa_libdir)
  endif()
endif()
set(AGC_ALSA_SEARCHED_PLUGIN_DIR "${agc_alsa_libdir}/alsa-lib")
include(GNUInstallDirs)
set(AGC_ALSA_PLUGIN_DIR "${CMAKE_INSTALL_LIBDIR}/alsa-lib" CACHE PATH
  "Folder for the plugin (relative to the prefix unless absolute)")
set(AGC_ALSA_CONF_DIR "${CMAKE_INSTALL_DATADIR}/alsa/alsa.conf.d" CACHE PATH
  "Folder for the example configuration snippets (link them into /etc/alsa/conf.d to use them)")
