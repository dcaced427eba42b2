#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The Debian packages (contrib/debian): built as the distribution builds
# its own, lintian finds nothing in them; the plugin's package depends on
# neither libsndfile nor the C++ runtime; the binaries are stripped, their
# debug information is in the -dbgsym packages; the manual pages render;
# the tool, the pkg-config file and the CMake package of the version built
# work from a private dpkg root, and purging the packages leaves nothing
# behind.
# Usage: deb_test.sh SOURCE_DIR VERSION C_COMPILER
set -euo pipefail
source_dir=$1
version=$2
cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4

out=$work/out
bash "$source_dir/contrib/debian/build-packages.sh" "$out" "$jobs"
(cd "$out" && ls -- *.deb)
plugin_pkg=libasound2-plugin-agc
packages=("$plugin_pkg" agc-process libasound2-plugin-agc-dev
  "$plugin_pkg-dbgsym" agc-process-dbgsym)
deb() { echo "$out/$1_${version}_$(dpkg --print-architecture).deb"; }
for pkg in "${packages[@]}"; do
  [ -e "$(deb "$pkg")" ] || fail "no package $pkg $version"
done

if ! tags=$(lintian -I -E --pedantic --fail-on error,warning,info,pedantic \
    "$out"/*.changes 2>/dev/null) || [ -n "$tags" ]; then
  echo "$tags"
  fail "lintian reports the tags above"
fi
echo "ok   lintian reports nothing, pedantic tags included"

depends=$(dpkg-deb -f "$(deb "$plugin_pkg")" Depends)
echo "$plugin_pkg depends on: $depends"
if grep -Eq 'libsndfile|libstdc\+\+|libgcc' <<<"$depends"; then
  fail "the plugin's package pulls in the tool's libraries"
fi
for pkg in "$plugin_pkg" libasound2-plugin-agc-dev; do
  [ "$(dpkg-deb -f "$(deb "$pkg")" Multi-Arch)" = same ] ||
    fail "$pkg is not Multi-Arch: same"
done

# Stripped, and each binary's build id names its file in the debug package.
for pair in "$plugin_pkg:usr/lib/*/alsa-lib/*.so" "agc-process:usr/bin/agc_process"; do
  pkg=${pair%%:*}
  mkdir -p "$work/x/$pkg" "$work/x/$pkg-dbgsym"
  dpkg-deb -x "$(deb "$pkg")" "$work/x/$pkg"
  dpkg-deb -x "$(deb "$pkg-dbgsym")" "$work/x/$pkg-dbgsym"
  # The pair's path is a pattern, matching one file.
  # shellcheck disable=SC2086,SC2116
  binary=$(echo "$work/x/$pkg/"${pair#*:})
  ! readelf -S "$binary" | grep -q '\.debug_info' || fail "$binary is not stripped"
  id=$(readelf -n "$binary" | sed -n 's/.*Build ID: //p')
  debug=$work/x/$pkg-dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  readelf -S "$debug" | grep -q '\.debug_info' ||
    fail "$pkg-dbgsym has no debug information for $(basename "$binary")"
done
echo "ok   the binaries are stripped, their debug information is in the -dbgsym packages"

for page in "$work/x/agc-process/usr/share/man/man1/agc_process.1.gz" \
    "$work/x/$plugin_pkg/usr/share/man/man7/agc_alsa_plugin.7.gz"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$work/page.txt")
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  grep -q "agc_alsa_plugin $version" "$work/page.txt" ||
    fail "$(basename "$page") does not name version $version"
done
echo "ok   both manual pages render without warnings"

# A root of its own with an empty package database; the dependencies are
# the host's, not in that database.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() { dpkg --root="$root" --force-not-root --force-depends "$@"; }
for pkg in "${packages[@]}"; do debs+=("$(deb "$pkg")"); done
# dpkg names the dependencies it was told to ignore.
dpkg_root -i "${debs[@]}" >/dev/null 2>"$work/dpkg.log" ||
  fail "dpkg could not install the packages: $(cat "$work/dpkg.log")"
for conf in "$root"/usr/share/alsa/alsa.conf.d/*.conf; do
  link=$root/etc/alsa/conf.d/$(basename "$conf")
  [ "$(readlink "$link")" = "${conf#"$root"}" ] ||
    fail "$link does not link to ${conf#"$root"}"
done
echo "ok   the example PCMs are linked into /etc/alsa/conf.d"

[ "$("$root/usr/bin/agc_process" --version)" = "agc_process $version" ] ||
  fail "agc_process --version says '$("$root/usr/bin/agc_process" --version)'"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
plugin_dir=$root/usr/lib/$multiarch/alsa-lib
export PKG_CONFIG_PATH=$root/usr/lib/$multiarch/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root
[ "$(pkg-config --modversion agc_alsa_plugin)" = "$version" ] ||
  fail "pkg-config says version $(pkg-config --modversion agc_alsa_plugin)"
read -ra flags <<<"$(pkg-config --cflags --libs agc_alsa_plugin)"
"$cc" -Wall -Wextra -Werror -o "$work/pc_link_test" \
  "$source_dir/tests/install/link_exported_functions.c" "${flags[@]}"
LD_LIBRARY_PATH=$plugin_dir "$work/pc_link_test" >/dev/null
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/link_test" >/dev/null
echo "ok   agc_process, pkg-config and find_package(agc_alsa_plugin) give version $version and link"

dpkg_root --purge "${packages[@]}" >/dev/null
left=$(cd "$root" && find . -mindepth 1 -path ./var -prune -o -print
  find var/lib/dpkg/info -name '*agc*')
[ -z "$left" ] || fail "purging the packages left behind: $left"
echo "ok   dpkg purged the packages and left nothing behind"
