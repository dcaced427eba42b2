#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# `cmake --install` into a staging folder (DESTDIR) puts exactly the
# intended files there; the installed pkg-config file lets a C program link
# the exported functions and run them; the uninstall target then leaves the
# staging folder empty.
# Usage: install_test.sh BUILD_DIR C_COMPILER PREFIX, with the folders of
# expected_files.sh in the environment.
set -euo pipefail
build=$1
cc=$2
prefix=$3
. "$(dirname "$0")/expected_files.sh"
stage=$(mktemp -d)
records=("$build/agc_install_manifest.txt" "$build/agc_install_created_dirs.txt")
# A real install's records are put back afterwards.
for record in "${records[@]}"; do
  [ ! -e "$record" ] || mv "$record" "$record.saved"
done
cleanup() {
  rm -rf "$stage"
  for record in "${records[@]}"; do
    rm -f "$record"
    [ ! -e "$record.saved" ] || mv "$record.saved" "$record"
  done
}
trap cleanup EXIT

DESTDIR=$stage cmake --install "$build" >/dev/null
if ! diff <(expected_files "$prefix") <(files_below "$stage"); then
  echo "FAIL: installed files differ from the intended ones (< intended, > installed)"
  exit 1
fi
echo "ok   installed exactly the intended files"

pc_dir=$(dirname "$(expected_files "$prefix" | grep '\.pc$')")
plugin_dir=$(dirname "$(expected_files "$prefix" | grep '\.so$')")
flags=$(PKG_CONFIG_PATH=$stage$pc_dir PKG_CONFIG_SYSROOT_DIR=$stage \
  pkg-config --cflags --libs agc_alsa_plugin)
"$cc" -Wall -Wextra -Werror -o "$stage/link_test" \
  "$(dirname "$0")/link_exported_functions.c" $flags
LD_LIBRARY_PATH=$stage$plugin_dir "$stage/link_test"
rm "$stage/link_test"

DESTDIR=$stage cmake --build "$build" --target uninstall >/dev/null
left=$(cd "$stage" && find . -mindepth 1)
if [ -n "$left" ]; then
  echo "FAIL: uninstall left behind:"
  echo "$left"
  exit 1
fi
echo "ok   uninstall left nothing behind"
