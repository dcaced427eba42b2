# SPDX-License-Identifier: BSD-3-Clause
# Debian's s390x port: 64-bit IBM Z, big-endian, the one big-endian port
# Debian releases; it stands for big-endian MIPS and PowerPC devices.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x.cmake \
#         -DAGC_TARGET_ROOT=<folder with the s390x libraries> ...
# Programs run on the build machine under qemu-s390x (package qemu-user).
set(agc_compiler_triplet s390x-linux-gnu)
set(agc_multiarch s390x-linux-gnu)
set(agc_libc_root /usr/s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-s390x -L ${agc_libc_root} -E LD_LIBRARY_PATH=${agc_target_library_path})
