# SPDX-License-Identifier: BSD-3-Clause
# The native build with the integer routines that targets without
# floating-point hardware use in place of IEEE operations: its test suite,
# and its stream digest and offline tool output equal to the plain host
# build's.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
ensure_demo_packages
ensure_packages dpkg-dev
host_reference_outputs
build_preset integer "${reference_args[@]}"
run_ctest integer "$AGC_ROOT/build/integer"
