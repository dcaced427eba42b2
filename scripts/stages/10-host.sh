# SPDX-License-Identifier: BSD-3-Clause
# Native build with warnings as errors, and its test suite.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
ensure_demo_packages
# dpkg-shlibdeps, for the dependencies of the Debian package the tests build
ensure_packages dpkg-dev
build_preset host
run_ctest host "$AGC_ROOT/build/host"
