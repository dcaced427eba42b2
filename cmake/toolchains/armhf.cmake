# SPDX-License-Identifier: BSD-3-Clause
# Debian's armhf port: 32-bit ARM EABI, ARMv7-A with VFPv3-D16, hard-float
# calling convention.  No NEON: its single-precision arithmetic flushes
# subnormals to zero, which the designed rounding does not allow.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake \
#         -DAGC_TARGET_ROOT=<folder with the armhf libraries> ...
# Programs run on the build machine under qemu-arm (package qemu-user).
set(agc_compiler_triplet arm-linux-gnueabihf)
set(agc_multiarch arm-linux-gnueabihf)
set(agc_libc_root /usr/arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")

set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-arm -L ${agc_libc_root} -E LD_LIBRARY_PATH=${agc_target_library_path})
