# SPDX-License-Identifier: BSD-3-Clause
# Debian's i386 port: 32-bit x86.  cmake/CompilerFlags.cmake adds SSE2 math
# for this processor, so no x87 excess precision reaches any result.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686.cmake \
#         -DAGC_TARGET_ROOT=<folder with the i386 libraries> ...
# An x86-64 kernel runs the programs natively; the cross C library's own
# dynamic loader starts them, since the build machine has no i386 loader.
set(agc_compiler_triplet i686-linux-gnu)
set(agc_multiarch i386-linux-gnu)
set(agc_libc_root /usr/i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_CROSSCOMPILING_EMULATOR
  ${agc_libc_root}/lib/ld-linux.so.2 --library-path ${agc_target_library_path})
