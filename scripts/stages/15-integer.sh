# SPDX-License-Identifier: BSD-3-Clause
# The native build with the integer routines that targets without
# floating-point hardware use in place of IEEE operations: its test suite,
# with the stream digest and offline tool output every build must give.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
ensure_demo_packages
build_preset integer
run_ctest integer "$AGC_ROOT/build/integer"
