# SPDX-License-Identifier: BSD-3-Clause
# Cross builds for the 32-bit targets: armel (ARMv5TE without floating-point
# hardware, run under qemu-arm) and i686 (SSE2 math, run natively).  Their
# test suites must pass with the host's expected values, and their stream
# digest and offline tool output must be the committed ones (tests/digest).
# Tests labelled host_only drive the build machine's own programs (ALSA
# clients, a VM) and are left out.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
ensure_packages g++-arm-linux-gnueabi qemu-user g++-i686-linux-gnu

sample=$(host_speech_sample)
use_target_alsa_configuration

# build_target PRESET DEBIAN-ARCH CMAKE-ARGS...: the target's libraries into
# the folder its preset names (build/<preset>-root), then its build.
build_target() {
  local preset=$1 arch=$2
  shift 2
  bash "$AGC_ROOT/scripts/prepare-target-root.sh" "$arch" \
    "$AGC_ROOT/build/$preset-root" || return
  build_preset "$preset" "$@"
}

# The emulated armel run is long and ends on a few long tests that leave
# most cores idle: the i686 build goes in meanwhile.
failed=0
build_target armel armel -DAGC_SPEECH_SAMPLE="$sample"
armel_log=$(mktemp)
run_ctest cross-armel "$AGC_ROOT/build/armel" -LE host_only >"$armel_log" 2>&1 &
armel_tests=$!
if build_target i686 i386 -DAGC_SPEECH_SAMPLE="$sample"; then
  run_ctest cross-i686 "$AGC_ROOT/build/i686" -LE host_only || failed=1
else
  failed=1
fi
wait "$armel_tests" || failed=1
cat "$armel_log"
rm -f "$armel_log"
exit "$failed"
