# SPDX-License-Identifier: BSD-3-Clause
# The same tests under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
ensure_demo_packages
build_preset sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest sanitize "$AGC_ROOT/build/sanitize"
