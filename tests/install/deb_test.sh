#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# `cpack -G DEB` builds a package with the same files as `cmake --install`
# (with prefix /usr), which dpkg installs into and removes from a private
# root folder without leaving anything behind.
# Usage: deb_test.sh BUILD_DIR, with the folders of expected_files.sh in the
# environment.
set -euo pipefail
build=$1
. "$(dirname "$0")/expected_files.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"
if ! diff <(expected_files /usr) <(dpkg-deb --fsys-tarfile "$deb" | tar -t |
    grep -v '/$' | sed 's|^\.||' | sort); then
  echo "FAIL: packaged files differ from the intended ones (< intended, > packaged)"
  exit 1
fi
echo "ok   the package holds exactly the intended files"
dpkg-deb -f "$deb" Package Version Architecture Depends

# A root of its own with an empty package database; the dependencies are
# the host's, not in that database.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null
if ! diff <(expected_files /usr) <(cd "$root" && find . -path ./var/lib/dpkg -prune -o \( -type f -o -type l \) -print | sed 's|^\.||' | sort); then
  echo "FAIL: dpkg installed other files than the intended ones"
  exit 1
fi
echo "ok   dpkg installed the intended files"
dpkg --root="$root" --force-script-chrootless --purge agc-alsa-plugin >/dev/null
left=$(cd "$root" && find . -mindepth 1 -path ./var -prune -o -print
  ls var/lib/dpkg/info | grep agc-alsa-plugin || true)
if [ -n "$left" ]; then
  echo "FAIL: removing the package left behind:"
  echo "$left"
  exit 1
fi
echo "ok   dpkg removed the package and left nothing behind"
