#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Fills target root $2 for architecture $1 from Debian's next release, for a
# port that the build machine's release lacks (riscv64 on Debian 12).  Called
# by scripts/prepare-target-root.sh; the remaining arguments are the
# packages wanted, named as in the build machine's release: the development
# packages among them bring the libraries of the next release's names.
#
# An apt configuration kept inside the root downloads the packages and
# everything they depend on, without touching the build machine's package
# lists.  The root holds the release's own C library and C++ runtime, which
# the programs run with (cmake/toolchains/riscv64.cmake); it holds no C
# library headers, so the cross compiler's own headers stay in use.
# GoogleTest is built from the build machine's sources with the cross
# compiler: the cross linker of this release fails on the next release's
# GoogleTest archives, and the tests are then built against the host's
# GoogleTest version.
set -euo pipefail
arch=$1
root=$(realpath -m "$2")
shift 2
suite=trixie
case $arch in
  riscv64) triplet=riscv64-linux-gnu ;;
  *) echo "no newer release known for $arch" >&2; exit 1 ;;
esac
multiarch=$triplet

# Development packages of the C library, and GoogleTest: from elsewhere.
skipped='^(libc6-dev|linux-libc-dev|libcrypt-dev|libc-dev-bin|rpcsvc-proto|manpages|manpages-dev|pkgconf|pkgconf-bin|libpkgconf3|googletest|libgtest-dev|libgmock-dev)$'
wanted=()
for package in "$@"; do
  [[ $package == *-dev && ! $package =~ $skipped ]] && wanted+=("$package")
done
# The runtime the programs run with.
wanted+=(libc6 libstdc++6 libgcc-s1 libatomic1)

rm -rf "$root"
apt_dir=$root/.apt
mkdir -p "$apt_dir"/{lists/partial,cache/archives/partial} "$root/.debs"
echo "deb [arch=$arch signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
  >"$apt_dir/sources.list"
touch "$apt_dir/status"
apt=(apt-get -qq -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o Dir::Etc::SourceParts=/dev/null -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::State::Status=$apt_dir/status" -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Architecture=$arch" -o "APT::Architectures=$arch")
"${apt[@]}" update
# What an install on an empty system would unpack, less what comes from
# elsewhere.
mapfile -t resolved < <("${apt[@]}" install -s "${wanted[@]}" |
  awk '$1 == "Inst" { print $2 }' | grep -Ev "$skipped")
# apt-get download as root warns that it cannot drop privileges; harmless.
(cd "$root/.debs" &&
  { "${apt[@]}" download "${resolved[@]}" 2>&1 | grep -v unsandboxed || true; })
debs=("$root"/.debs/*.deb)
[ "${#debs[@]}" -eq ${#resolved[@]} ] || {
  echo "could not download all of: ${resolved[*]}" >&2
  exit 1
}
for deb in "$root"/.debs/*.deb; do
  dpkg-deb -x "$deb" "$root"
done
# The next release keeps its libraries under /usr only; the programs'
# interpreter is named under /lib.
[ -e "$root/lib" ] || ln -s usr/lib "$root/lib"

gtest_build=$root/.googletest
cmake -S /usr/src/googletest -B "$gtest_build" -DCMAKE_SYSTEM_NAME=Linux \
  -DCMAKE_C_COMPILER="$triplet-gcc" -DCMAKE_CXX_COMPILER="$triplet-g++" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$root/usr" \
  -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" >/dev/null
cmake --build "$gtest_build" -j "$(nproc)" >/dev/null
cmake --install "$gtest_build" >/dev/null
rm -rf "$gtest_build"
