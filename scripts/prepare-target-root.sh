#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Unpacks the Debian packages that a cross build links against (alsa-lib,
# GoogleTest, and for the offline tool libsndfile with the libraries it
# loads and the CLI11 headers) for architecture $1 into folder $2, with any
# further packages of the architecture named after the folder, without
# installing them: the folder becomes the AGC_TARGET_ROOT of a toolchain
# file in cmake/toolchains.  Multiarch installs are avoided on purpose; they fail
# whenever the build machine's C library is newer than the target port's.
# Needs root only the first time an architecture is added to dpkg.
set -euo pipefail
arch=$1
root=$2
packages=(libasound2 libasound2-dev libgtest-dev libgmock-dev
  libsndfile1 libsndfile1-dev libflac12 libflac-dev libmp3lame0 libmpg123-0
  libmpg123-dev libogg0 libogg-dev libopus0 libopus-dev libvorbis0a
  libvorbisenc2 libvorbis-dev)
# Further packages of the architecture, as the callers name them after the
# folder (scripts/insn-count-targets.sh: the other projects' gain controls).
packages+=("${@:3}")
# The same for every architecture.
independent=(libcli11-dev)
wanted=$(printf "%s:$arch\n" "${packages[@]}"; printf "%s\n" "${independent[@]}")

if [ "$(cat "$root/.packages" 2>/dev/null)" = "$wanted" ]; then
  exit 0
fi

# The build machine's release has no riscv64 port; the next release has.
# Its packages come through an apt configuration of the root's own, so the
# build machine's package lists stay as they are.
if [ "$arch" = riscv64 ]; then
  bash "$(dirname "$0")/prepare-newer-target-root.sh" "$arch" "$root" \
    "${packages[@]}" "${independent[@]}"
  echo "$wanted" >"$root/.packages"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  dpkg --add-architecture "$arch"
  apt-get update -qq
fi

rm -rf "$root"
mkdir -p "$root/.debs"
# apt-get download as root warns that it cannot drop privileges; harmless.
mapfile -t wanted_list <<<"$wanted"
(cd "$root/.debs" &&
  { apt-get download -qq "${wanted_list[@]}" 2>&1 | grep -v unsandboxed || true; })
debs=("$root"/.debs/*.deb)
[ "${#debs[@]}" -eq $((${#packages[@]} + ${#independent[@]})) ] || {
  echo "could not download all of: $wanted" >&2
  exit 1
}
for deb in "$root"/.debs/*.deb; do
  dpkg-deb -x "$deb" "$root"
done
echo "$wanted" >"$root/.packages"
