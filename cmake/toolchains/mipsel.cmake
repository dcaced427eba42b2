# SPDX-License-Identifier: BSD-3-Clause
# Debian's mipsel port: 32-bit little-endian MIPS (MIPS32 release 2, hard
# float with the FPU's 32- or 64-bit register mode left to the system).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mipsel.cmake \
#         -DAGC_TARGET_ROOT=<folder with the mipsel libraries> ...
# Programs run on the build machine under qemu-mipsel (package qemu-user).
set(agc_compiler_triplet mipsel-linux-gnu)
set(agc_multiarch mipsel-linux-gnu)
set(agc_libc_root /usr/mipsel-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

set(CMAKE_SYSTEM_PROCESSOR mips)

set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-mipsel -L ${agc_libc_root} -E LD_LIBRARY_PATH=${agc_target_library_path})
