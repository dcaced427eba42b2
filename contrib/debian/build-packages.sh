#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the Debian packages of the source tree this script is in, as the
# distribution builds its own (dpkg-buildpackage with debhelper, in a copy
# of the tree), and puts the .deb files, the .changes and the .buildinfo
# into OUT_DIR.  The changelog entry comes from the release's NEWS.md
# section, the copyright file from LICENSE.
# Needs: dpkg-dev debhelper and the Build-Depends of control.
# Usage: build-packages.sh OUT_DIR [JOBS]
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=${2:-4}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)

version=$(sed -n 's/^project(agc_alsa_plugin VERSION \([^ ]*\) .*/\1/p' "$src/CMakeLists.txt")
release=$(sed -n "s/^## $version (\([0-9-]*\))\$/\1/p" "$src/NEWS.md")
if [ -z "$version" ] || [ -z "$release" ]; then
  echo "build-packages.sh: no release heading '## $version (DATE)' in NEWS.md" >&2
  exit 1
fi
maintainer=$(sed -n 's/^Maintainer: //p' "$here/control")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/agc-alsa-plugin-$version
mkdir -p "$tree/debian/source"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf -
cp "$here"/control "$here"/rules "$here"/*.install "$here"/docs \
  "$tree/debian/"
echo "3.0 (native)" >"$tree/debian/source/format"

{
  echo "agc-alsa-plugin ($version) unstable; urgency=medium"
  echo
  awk -v heading="## $version (" '
    index($0, heading) == 1 { on = 1; next }
    on && /^## / { exit }
    on && /^- / { print "  * " substr($0, 3); next }
    on && /^  / { print "    " substr($0, 3) }' "$src/NEWS.md"
  echo
  echo " -- $maintainer  $(LC_ALL=C date -u -R -d "$release 12:00")"
} >"$tree/debian/changelog"

{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: agc_alsa_plugin"
  echo
  echo "Files: *"
  echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$src/LICENSE")"
  echo "License: BSD-3-Clause"
  echo
  echo "License: BSD-3-Clause"
  # The licence text below its first lines (title, copyright), indented,
  # with "." for its blank lines.
  awk 'NR > 4' "$src/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
} >"$tree/debian/copyright"

if ! (cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
    dpkg-buildpackage -b -uc -us) >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  echo "build-packages.sh: dpkg-buildpackage failed" >&2
  exit 1
fi
mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out/"
