#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# `cmake --install` of the build puts exactly the intended files below its
# DESTDIR and prefix, also when DESTDIR does not exist yet; the installed
# pkg-config file lets a C program link the exported functions and run
# them; each uninstall undoes exactly the latest install, so after an
# install to a prefix and a staging install, the first uninstall leaves the
# prefix's files alone and the second removes them.
# Usage: install_test.sh BUILD_DIR C_COMPILER, with the folders of
# expected_files.sh in the environment.
set -euo pipefail
build=$1
cc=$2
. "$(dirname "$0")/expected_files.sh"
dir=$(mktemp -d)
records=$build/agc_installs
# The records of real installs from this build are put back afterwards.
[ ! -e "$records" ] || mv "$records" "$dir/records.saved"
cleanup() {
  rm -rf "$records"
  [ ! -e "$dir/records.saved" ] || mv "$dir/records.saved" "$records"
  rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}
check_files() { # PREFIX [DESTDIR]: the files below DESTDIR or PREFIX
  if [ $# -gt 1 ]; then set -- "$1" "$2" ""; else set -- "$1" "" "$1"; fi
  diff <(expected_files "$1") <(files_below "$2" "$3") ||
    fail "files below $2$3 differ from the intended ones (< intended, > installed)"
}

# A prefix of its own, and a staging install to /usr below a DESTDIR whose
# parent does not exist yet.
prefix=$dir/prefix
stage=$dir/not/yet/stage
timeout 60 cmake --install "$build" --prefix "$prefix" >/dev/null
DESTDIR=$stage timeout 60 cmake --install "$build" --prefix /usr >/dev/null ||
  fail "the install to a DESTDIR that does not exist did not finish"
check_files "$prefix"
check_files /usr "$stage"
echo "ok   both installs put exactly the intended files below their destinations"

pc_dir=$(dirname "$(expected_files "$prefix" | grep '\.pc$')")
read -ra flags <<<"$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs agc_alsa_plugin)"
"$cc" -Wall -Wextra -Werror -o "$dir/link_test" \
  "$(dirname "$0")/link_exported_functions.c" "${flags[@]}"
"$dir/link_test"
rm "$dir/link_test"

cmake --build "$build" --target uninstall >/dev/null
[ ! -e "$dir/not" ] || fail "the uninstall left behind: $(cd "$dir" && find not)"
check_files "$prefix"
echo "ok   the first uninstall removed the staging install, folders included, and nothing else"
cmake --build "$build" --target uninstall >/dev/null
[ ! -e "$prefix" ] || fail "the second uninstall left behind: $(cd "$dir" && find prefix)"
echo "ok   the second uninstall removed the install to the prefix"
