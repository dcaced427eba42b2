# SPDX-License-Identifier: BSD-3-Clause
# Plugin instances streaming on two threads at once, built with
# ThreadSanitizer: the plugin and the tests that drive it through alsa-lib
# (alsa-lib itself is the system's, uninstrumented).  The whole preset is
# built, so that a build error in any of its parts shows; only the
# concurrent streams run.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
build=$AGC_ROOT/build/thread
build_preset thread
TSAN_OPTIONS=halt_on_error=1 run_ctest thread "$build" -R '^ConcurrentStreams\.'
