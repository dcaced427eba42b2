# SPDX-License-Identifier: BSD-3-Clause
# x86-64 Linux with musl in place of glibc (Debian's musl-dev: musl-gcc's
# specs), for the shared object and the signal core:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/musl.cmake \
#         -DAGC_TARGET_ROOT=<alsa-lib built with musl-gcc> ...
# Debian has no C++ compiler for musl: C++ is compiled by g++ with
# musl-gcc's specs (musl's headers in place of glibc's) and libstdc++'s
# headers, which is enough for code that uses only header-only parts of the
# C++ library and no C++ runtime, as the plugin and the signal core do.
# libstdc++'s configuration asks for glibc's version macro, which musl
# lacks.  AGC_KERNEL_HEADERS names a folder with the kernel's linux, asm and
# asm-generic headers, which musl-gcc's specs leave out.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(agc_musl_specs /usr/lib/x86_64-linux-musl/musl-gcc.specs)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)

if(NOT DEFINED AGC_TARGET_ROOT AND DEFINED ENV{AGC_TARGET_ROOT})
  set(AGC_TARGET_ROOT $ENV{AGC_TARGET_ROOT})
endif()
if(NOT DEFINED AGC_KERNEL_HEADERS AND DEFINED ENV{AGC_KERNEL_HEADERS})
  set(AGC_KERNEL_HEADERS $ENV{AGC_KERNEL_HEADERS})
endif()
set(AGC_TARGET_ROOT "${AGC_TARGET_ROOT}" CACHE PATH
  "Prefix of the libraries built against musl (alsa-lib)")
set(AGC_KERNEL_HEADERS "${AGC_KERNEL_HEADERS}" CACHE PATH
  "Folder with the kernel headers (linux, asm, asm-generic)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES AGC_TARGET_ROOT AGC_KERNEL_HEADERS)

execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE agc_gxx_version
  OUTPUT_STRIP_TRAILING_WHITESPACE)
# The flags go to the links too, where the specs pick musl's start files
# and libraries.
set(CMAKE_C_FLAGS_INIT "-specs=${agc_musl_specs} -isystem ${AGC_KERNEL_HEADERS}")
set(CMAKE_CXX_FLAGS_INIT
  "-specs=${agc_musl_specs} -isystem /usr/include/c++/${agc_gxx_version} -isystem /usr/include/x86_64-linux-gnu/c++/${agc_gxx_version} -isystem ${AGC_KERNEL_HEADERS} '-D__GLIBC_PREREQ(major,minor)=0'")

set(CMAKE_FIND_ROOT_PATH ${AGC_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${AGC_TARGET_ROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
