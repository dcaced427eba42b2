# SPDX-License-Identifier: BSD-3-Clause
# Cross builds for the CPUs devices ship with floating-point hardware, each
# run under its qemu-user emulator: armhf (ARMv7, VFPv3-D16), arm64,
# riscv64 and mipsel, whose fused multiply-add must stay out of the
# arithmetic, and s390x, big-endian, where the stream's little-endian
# samples must come out as the same bytes.  Emulated time is what this
# stage costs, so each target builds and runs the tests labelled
# every_target: the stream and fixed-point digests against the committed
# ones, the signal core's tests with the host's expected values and the
# plugin's tests through its transfer; on s390x also its tests through
# alsa-lib and the offline tool's output against the committed one.  The
# full suites run on armel and i686 (the cross stage).
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
ensure_packages qemu-user g++-arm-linux-gnueabihf g++-aarch64-linux-gnu \
  g++-riscv64-linux-gnu g++-mipsel-linux-gnu g++-s390x-linux-gnu

sample=$(host_speech_sample)
use_target_alsa_configuration

programs=(agc_stream_digest filter_test filter_allocation_test agc_tests
  chain_tests fixed_point_test pcm_agc_alsa_plugin_transfer_tests)
# The longest comparisons of the gain control with its reference
# implementations take minutes under emulation; the stream digest compares
# the same arithmetic with the host's over longer streams.
long_tests='SameOutputAsTheRecursiveDefinition|SameBitsForChannelCountsAndSplits/96000Hz'
failed=0
# Each target's preset is named after its Debian architecture.
for target in armhf arm64 riscv64 mipsel s390x; do
  # The plugin's tests through alsa-lib and the offline tool against its
  # committed output where the byte order differs from the build
  # machine's; the little-endian targets share its byte order, and armel
  # and i686 run both.
  target_programs=("${programs[@]}")
  tools=OFF
  if [ "$target" = s390x ]; then
    target_programs+=(pcm_agc_alsa_plugin_tests agc_process)
    tools=ON
  fi
  # Without debug information, which only the build pays for.
  if bash "$AGC_ROOT/scripts/prepare-target-root.sh" "$target" \
      "$AGC_ROOT/build/$target-root" &&
    configure_preset "$target" -DAGC_SPEECH_SAMPLE="$sample" -DAGC_BUILD_TOOLS=$tools \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" &&
    cmake --build "$AGC_ROOT/build/$target" -j "$(nproc)" \
      --target "${target_programs[@]}"; then
    run_ctest "ports-$target" "$AGC_ROOT/build/$target" -L every_target \
      -E "$long_tests" || failed=1
  else
    record_result "ports-$target" 1 "build failed"
    failed=1
  fi
done
exit "$failed"
