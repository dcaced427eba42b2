# SPDX-License-Identifier: BSD-3-Clause
# Floating-point contract: every operation rounded on its own, identical on
# every target.  No FMA contraction, no fast-math, SSE rather than x87 on
# 32-bit x86 so no excess precision can creep into an intermediate (g++ 12
# knows -fexcess-precision=standard for C only; SSE math is what guarantees
# it for C++).
add_library(agc_build_flags INTERFACE)
target_compile_options(agc_build_flags INTERFACE
  -ffp-contract=off -fno-fast-math
  $<$<COMPILE_LANGUAGE:C>:-fexcess-precision=standard>
  -fvisibility=hidden
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fvisibility-inlines-hidden>
  -Wall -Wextra -Wpedantic -Wshadow=local -Wdouble-promotion -Wfloat-conversion
  -Wcast-align -Wformat=2 -Wundef
  $<$<BOOL:${AGC_WERROR}>:-Werror>)

# No path of the build machine reaches a user: the file names in messages
# and assertions (__FILE__, which alsa-lib's error macro prints) and in the
# debug information are relative to the source tree and the build folder,
# so the shared object is the same whichever folders it was built in.  The
# build folder's map comes last: it wins where the build folder lies in
# the source tree.
target_compile_options(agc_build_flags INTERFACE
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
  "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  target_compile_options(agc_build_flags INTERFACE -msse2 -mfpmath=sse)
endif()

if(AGC_SANITIZE)
  target_compile_options(agc_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(agc_build_flags INTERFACE -fsanitize=address,undefined)
endif()

if(AGC_SANITIZE_THREAD)
  target_compile_options(agc_build_flags INTERFACE
    -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(agc_build_flags INTERFACE -fsanitize=thread)
endif()

# Fuzzing: coverage for libFuzzer on every module, with AddressSanitizer and
# UndefinedBehaviorSanitizer.  The fuzz targets link the libFuzzer driver.
if(AGC_FUZZ)
  target_compile_options(agc_build_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer
    $<$<CXX_COMPILER_ID:Clang>:-Wno-unknown-warning-option -Wno-ignored-optimization-argument>)
  target_link_options(agc_build_flags INTERFACE -fsanitize=address,undefined)
endif()
