# SPDX-License-Identifier: BSD-3-Clause
# Plugin instances streaming on two threads at once, built with
# ThreadSanitizer: the plugin and the tests that drive it through alsa-lib
# (alsa-lib itself is the system's, uninstrumented).  Only the reliability
# tests' binary is built.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
build=$AGC_ROOT/build/thread
configure_preset thread
cmake --build "$build" -j "$(nproc)" --target reliability_tests
TSAN_OPTIONS=halt_on_error=1 run_ctest thread "$build" -R '^ConcurrentStreams\.'
