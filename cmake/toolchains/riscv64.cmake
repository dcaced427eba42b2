# SPDX-License-Identifier: BSD-3-Clause
# Debian's riscv64 port: RV64GC, hard-float calling convention (lp64d).
# The build machine's release has no riscv64 packages, so
# scripts/prepare-target-root.sh takes the target's libraries from the
# next release, whose C library is newer than the cross compiler's: the
# programs link against the cross compiler's C library, and at run time the
# target root's own C library, which has every symbol of the older one and
# those its libraries need besides, takes its place.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/riscv64.cmake \
#         -DAGC_TARGET_ROOT=<folder with the riscv64 libraries> ...
# Programs run on the build machine under qemu-riscv64 (package qemu-user).
set(agc_compiler_triplet riscv64-linux-gnu)
set(agc_multiarch riscv64-linux-gnu)
set(agc_libc_root /usr/riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

set(CMAKE_SYSTEM_PROCESSOR riscv64)
# The target's libraries name C library symbols of the newer release, which
# the link-time C library lacks; the run-time one has them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--allow-shlib-undefined")
# g++ 12 on RISC-V leaves one- and two-byte atomics to libatomic.
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT -latomic)

# The root is the emulator's file name prefix: the programs start with the
# root's own dynamic loader and C library.
set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-riscv64 -L ${AGC_TARGET_ROOT}
  -E LD_LIBRARY_PATH=${AGC_TARGET_ROOT}/usr/lib/${agc_multiarch})
