# SPDX-License-Identifier: BSD-3-Clause
# The project built as the embedded build systems build it from the
# recipes in contrib/ (which cannot run here without their downloads):
# Buildroot's cmake-package (arm64, Unix Makefiles, make install/fast into
# the staging and target folders) and Yocto's cmake class (armhf, Ninja,
# the tool on, cmake --build --target install with DESTDIR), each with its
# own cmake options, a toolchain file like theirs and a staging folder that
# holds alsa-lib (and libsndfile and CLI11 for the tool) under /usr/lib but
# neither GoogleTest nor Google Benchmark.  Each install must hold exactly
# the intended files, built for the target, the plugin needing alsa-lib and
# no C++ runtime.
# The checks' helpers run only as check's commands.
# shellcheck disable=SC2317
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_packages cmake make ninja-build pkg-config g++-aarch64-linux-gnu \
  g++-arm-linux-gnueabihf

work=$AGC_ROOT/build/embedded

# staging_root DEBIAN-ARCH MULTIARCH DIR: the target's libraries as a build
# system's staging folder has them.
staging_root() {
  local arch=$1 multiarch=$2 dir=$3 deb lib
  bash "$AGC_ROOT/scripts/prepare-target-root.sh" "$arch" "$AGC_ROOT/build/$arch-root"
  rm -rf "$dir"
  mkdir -p "$dir"
  for deb in "$AGC_ROOT/build/$arch-root"/.debs/*.deb; do
    case $(basename "$deb") in libgtest-dev_* | libgmock-dev_*) continue ;; esac
    dpkg-deb -x "$deb" "$dir"
  done
  for lib in "$dir/lib" "$dir/usr/lib"; do
    [ -d "$lib/$multiarch" ] || continue
    cp -a "$lib/$multiarch/." "$lib/"
    rm -rf "${lib:?}/$multiarch"
  done
  sed -i "s|/lib/$multiarch|/lib|g" "$dir"/usr/lib/pkgconfig/*.pc
}

# toolchain_file TRIPLET PROCESSOR FLAGS STAGING OUTPUT
toolchain_file() {
  sed -e "s|@TRIPLET@|$1|g" -e "s|@PROCESSOR@|$2|g" -e "s|@FLAGS@|$3|g" \
    -e "s|@STAGING_DIR@|$4|g" "$AGC_ROOT/tests/embedded/toolchainfile.cmake.in" >"$5"
}

# Buildroot's package/pkg-cmake.mk: configure in a fresh cache, make, then
# make install/fast into the staging and the target folder.
buildroot_build() {
  local dir=$work/buildroot
  rm -rf "$dir"
  mkdir -p "$dir/build"
  staging_root arm64 aarch64-linux-gnu "$dir/staging"
  toolchain_file aarch64-linux-gnu aarch64 "" "$dir/staging" "$dir/toolchainfile.cmake"
  (cd "$dir/build" && cmake "$AGC_ROOT" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$dir/toolchainfile.cmake" \
    -DCMAKE_INSTALL_PREFIX="/usr" -DCMAKE_COLOR_MAKEFILE=OFF \
    -DBUILD_DOC=OFF -DBUILD_DOCS=OFF -DBUILD_EXAMPLE=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TEST=OFF -DBUILD_TESTS=OFF -DBUILD_TESTING=OFF \
    -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release \
    -DAGC_BUILD_TOOLS=OFF) >"$dir/configure.log" 2>&1 ||
    { tail -n 20 "$dir/configure.log"; return 1; }
  make -j "$(nproc)" -C "$dir/build" >/dev/null
  make -C "$dir/build" DESTDIR="$dir/installed-staging" install/fast >/dev/null
  make -C "$dir/build" DESTDIR="$dir/installed-target" install/fast >/dev/null
}

# Yocto's meta/classes-recipe/cmake.bbclass with the recipe's EXTRA_OECMAKE
# and its tool PACKAGECONFIG: the folders as OE's variables give them,
# Ninja, then cmake --build --target install with DESTDIR.
yocto_build() {
  local dir=$work/yocto
  rm -rf "$dir"
  mkdir -p "$dir/build"
  staging_root armhf arm-linux-gnueabihf "$dir/recipe-sysroot"
  toolchain_file arm-linux-gnueabihf arm \
    "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard" "$dir/recipe-sysroot" \
    "$dir/toolchain.cmake"
  cmake -G Ninja -DCMAKE_MAKE_PROGRAM=ninja -S "$AGC_ROOT" -B "$dir/build" \
    -DCMAKE_INSTALL_PREFIX:PATH=/usr -DCMAKE_INSTALL_BINDIR:PATH=bin \
    -DCMAKE_INSTALL_SBINDIR:PATH=sbin -DCMAKE_INSTALL_LIBEXECDIR:PATH=libexec \
    -DCMAKE_INSTALL_SYSCONFDIR:PATH=/etc -DCMAKE_INSTALL_SHAREDSTATEDIR:PATH=../com \
    -DCMAKE_INSTALL_LOCALSTATEDIR:PATH=/var -DCMAKE_INSTALL_LIBDIR:PATH=lib \
    -DCMAKE_INSTALL_INCLUDEDIR:PATH=include -DCMAKE_INSTALL_DATAROOTDIR:PATH=share \
    -DLIB_SUFFIX= -DCMAKE_INSTALL_SO_NO_EXE=0 \
    -DCMAKE_TOOLCHAIN_FILE:FILEPATH="$dir/toolchain.cmake" \
    -DCMAKE_NO_SYSTEM_FROM_IMPORTED=1 -DCMAKE_EXPORT_NO_PACKAGE_REGISTRY=ON \
    -DFETCHCONTENT_FULLY_DISCONNECTED=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DAGC_BUILD_TOOLS=ON -Wno-dev >"$dir/configure.log" 2>&1 ||
    { tail -n 20 "$dir/configure.log"; return 1; }
  cmake --build "$dir/build" --target all -- -j "$(nproc)" >/dev/null
  DESTDIR="$dir/image" cmake --build "$dir/build" --target install >/dev/null
}

failed_checks=0
check() {
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failed_checks=1; fi
}
# same_files EXPECTED DESTDIR
same_files() { diff "$1" <(files_below "$2" ""); }
machine_is() { readelf -h "$1" | grep -q "Machine: *$2\$"; }
# The plugin loads alsa-lib and the C library only.
plugin_needs() {
  local needed
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  echo "  the plugin needs: $needed"
  [ "$needed" = "libasound.so.2 libc.so.6 " ] ||
    [ "$needed" = "libasound.so.2 libc.so.6 libm.so.6 " ]
}
# Configured without the tests and benchmarks.
without_tests() { [ ! -e "$1/tests" ] && [ ! -e "$1/bench" ]; }
# The examples as they are: the plugin is in alsa-lib's own folder.
examples_unchanged() {
  cmp -s "$AGC_ROOT/examples/60-agc-playback.conf" "$1/60-agc-playback.conf" &&
    cmp -s "$AGC_ROOT/examples/60-agc-capture.conf" "$1/60-agc-capture.conf"
}

# expected_files and files_below: what an install must put on the target,
# here for the folders of these builds (prefix /usr, libdir lib).
. "$AGC_ROOT/tests/install/expected_files.sh"
export LIBDIR=lib BINDIR=bin INCLUDEDIR=include MANDIR=share/man \
  CONF_DIR=share/alsa/alsa.conf.d PLUGIN_DIR=lib/alsa-lib

mkdir -p "$work"
failed=0
if buildroot_build; then
  dir=$work/buildroot
  TOOL=0 expected_files /usr >"$dir/expected.txt"
  failed_checks=0
  for folder in installed-staging installed-target; do
    check "buildroot: $folder holds exactly the intended files" \
      same_files "$dir/expected.txt" "$dir/$folder"
  done
  plugin=$dir/installed-target/usr/lib/alsa-lib/libasound_module_pcm_agc_alsa_plugin.so
  check "buildroot: the plugin is built for AArch64" machine_is "$plugin" AArch64
  check "buildroot: the plugin needs alsa-lib and the C library only" plugin_needs "$plugin"
  check "buildroot: no tests or benchmarks configured" without_tests "$dir/build"
  check "buildroot: the examples installed as they are" \
    examples_unchanged "$dir/installed-target/usr/share/alsa/alsa.conf.d"
  record_result embedded-buildroot "$failed_checks" \
    "arm64, Unix Makefiles, BUILD_TESTING=OFF, make install/fast"
  [ "$failed_checks" -eq 0 ] || failed=1
else
  record_result embedded-buildroot 1 "build failed"
  failed=1
fi

if yocto_build; then
  dir=$work/yocto
  TOOL=1 expected_files /usr >"$dir/expected.txt"
  failed_checks=0
  check "yocto: the image holds exactly the intended files" \
    same_files "$dir/expected.txt" "$dir/image"
  plugin=$dir/image/usr/lib/alsa-lib/libasound_module_pcm_agc_alsa_plugin.so
  check "yocto: the plugin is built for ARM" machine_is "$plugin" ARM
  check "yocto: the tool is built for ARM" machine_is "$dir/image/usr/bin/agc_process" ARM
  check "yocto: the plugin needs alsa-lib and the C library only" plugin_needs "$plugin"
  check "yocto: no tests or benchmarks configured" without_tests "$dir/build"
  check "yocto: the examples installed as they are" \
    examples_unchanged "$dir/image/usr/share/alsa/alsa.conf.d"
  record_result embedded-yocto "$failed_checks" \
    "armhf, Ninja, BUILD_TESTING=OFF, the tool on, DESTDIR install"
  [ "$failed_checks" -eq 0 ] || failed=1
else
  record_result embedded-yocto 1 "build failed"
  failed=1
fi
exit "$failed"
