# SPDX-License-Identifier: BSD-3-Clause
# Shared part of the toolchain files for Debian's cross compilers
# (g++-<triplet> packages).  The including file sets:
#   agc_compiler_triplet  prefix of the cross tools, e.g. arm-linux-gnueabi
#   agc_multiarch         Debian's library folder name for the target
#   agc_libc_root         where the cross compiler's C library lives
#
# The target's own libraries (alsa-lib, GoogleTest) are looked up only under
# AGC_TARGET_ROOT, a folder laid out like the target's root file system, for
# example one filled by scripts/prepare-target-root.sh.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${agc_compiler_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${agc_compiler_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${agc_multiarch})

if(NOT DEFINED AGC_TARGET_ROOT AND DEFINED ENV{AGC_TARGET_ROOT})
  set(AGC_TARGET_ROOT $ENV{AGC_TARGET_ROOT})
endif()
set(AGC_TARGET_ROOT "${AGC_TARGET_ROOT}" CACHE PATH
  "Root folder holding the target's libraries and headers")
# try_compile projects read this file again; hand them the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES AGC_TARGET_ROOT)

set(CMAKE_FIND_ROOT_PATH ${AGC_TARGET_ROOT} ${agc_libc_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's pkg-config, reading only the target's .pc files and prefixing
# the paths they give with the target root.
set(ENV{PKG_CONFIG_LIBDIR}
  "${AGC_TARGET_ROOT}/usr/lib/${agc_multiarch}/pkgconfig:${AGC_TARGET_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${AGC_TARGET_ROOT}")

set(agc_target_library_path
  "${agc_libc_root}/lib:${AGC_TARGET_ROOT}/lib/${agc_multiarch}:${AGC_TARGET_ROOT}/usr/lib/${agc_multiarch}")
