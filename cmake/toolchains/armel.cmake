# SPDX-License-Identifier: BSD-3-Clause
# Debian's armel port: 32-bit ARM EABI, ARMv5TE, no floating-point hardware
# (every float and double operation goes through the soft-float library).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armel.cmake \
#         -DAGC_TARGET_ROOT=<folder with the armel libraries> ...
# Programs run on the build machine under qemu-arm (package qemu-user).
set(agc_compiler_triplet arm-linux-gnueabi)
set(agc_multiarch arm-linux-gnueabi)
set(agc_libc_root /usr/arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

set(CMAKE_SYSTEM_PROCESSOR armv5te)
set(CMAKE_C_FLAGS_INIT "-march=armv5te -mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -mfloat-abi=soft")

set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-arm -L ${agc_libc_root} -E LD_LIBRARY_PATH=${agc_target_library_path})
