#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The shared object does not depend on where it was built: built from the
# source tree in one folder and from a copy of the sources in another, the
# two are the same bytes, and neither names a folder of the build machine
# (alsa-lib's error macro prints __FILE__ in messages).
# Usage: same_object_any_folder_test.sh SOURCE_DIR C_COMPILER CXX_COMPILER BUILD_TYPE
set -euo pipefail
source=$1 cc=$2 cxx=$3 build_type=${4:-RelWithDebInfo}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
object=src/shared_object/libasound_module_pcm_agc_alsa_plugin.so

# build SOURCE BUILD: the plugin alone, configured as a user would.
build() {
  cmake -S "$1" -B "$2" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE="$build_type" -DAGC_BUILD_TESTS=OFF \
    -DAGC_BUILD_BENCHMARKS=OFF -DAGC_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$2" -j 2 --target asound_module_pcm_agc_alsa_plugin >/dev/null
}

copy=$dir/a-copy-of-the-sources-elsewhere
mkdir -p "$copy"
cp -r "$source"/CMakeLists.txt "$source"/NEWS.md "$source"/cmake "$source"/doc \
  "$source"/include \
  "$source"/src "$copy"/
build "$source" "$dir/first"
build "$copy" "$copy/build/second"

failed=0
if ! cmp "$dir/first/$object" "$copy/build/second/$object"; then
  echo "the shared object differs with the folders it was built in"
  failed=1
fi
for built in "$dir/first/$object" "$copy/build/second/$object"; do
  strings -a "$built" >"$dir/strings"
  for folder in "$source" "$dir" "$copy"; do
    if grep -qF "$folder" "$dir/strings"; then
      echo "$built names $folder:"
      grep -F "$folder" "$dir/strings" | sort -u | head -n 3
      failed=1
    fi
  done
done
exit "$failed"
