# SPDX-License-Identifier: BSD-3-Clause
# Native build with warnings as errors, and its test suite.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
ensure_demo_packages
# What the Debian package test builds, checks and reads the packages with
ensure_packages debhelper lintian man-db
# For the test that checks every shell script with shellcheck
ensure_packages shellcheck
build_preset host
run_ctest host "$AGC_ROOT/build/host"
