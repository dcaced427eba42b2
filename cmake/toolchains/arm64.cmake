# SPDX-License-Identifier: BSD-3-Clause
# Debian's arm64 port: AArch64 (ARMv8-A).  Its fused multiply-add is what
# -ffp-contract=off (cmake/CompilerFlags.cmake) keeps out of the arithmetic.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake \
#         -DAGC_TARGET_ROOT=<folder with the arm64 libraries> ...
# Programs run on the build machine under qemu-aarch64 (package qemu-user).
set(agc_compiler_triplet aarch64-linux-gnu)
set(agc_multiarch aarch64-linux-gnu)
set(agc_libc_root /usr/aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-aarch64 -L ${agc_libc_root} -E LD_LIBRARY_PATH=${agc_target_library_path})
