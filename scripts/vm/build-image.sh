#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the guest image for scripts/vm/run.sh into directory $1: the kernel
# of Debian's linux-image-amd64 (as an ELF vmlinux when it can be unpacked,
# for the fast PVH entry; the bzImage otherwise) and an uncompressed initramfs
# holding busybox, the guest init and the sound, virtio and 9p modules.
# Rebuilds only when the kernel, busybox or this bed's files change.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"

# The newest installed kernel that has its modules.
kver=
for dir in /lib/modules/*; do
  v=$(basename "$dir")
  { [ -f "/boot/vmlinuz-$v" ] && [ -f "$dir/modules.dep" ]; } || continue
  if [ -z "$kver" ] || [ "$(printf '%s\n%s\n' "$kver" "$v" | sort -V | tail -n 1)" = "$v" ]; then
    kver=$v
  fi
done
if [ -z "$kver" ]; then
  echo "build-image: no kernel with modules under /boot and /lib/modules" >&2
  exit 1
fi
moddir=/lib/modules/$kver

stamp=$(cat "/boot/vmlinuz-$kver" "$moddir/modules.dep" /bin/busybox \
  "$here/build-image.sh" "$here/init" "$here/modules" | sha256sum | cut -c1-16)
if [ -f "$out/stamp" ] && [ "$(cat "$out/stamp")" = "$stamp" ] &&
   [ -f "$out/kernel" ] && [ -f "$out/initramfs.cpio" ]; then
  exit 0
fi
rm -f "$out/stamp" "$out/accel"

# The bzImage carries the kernel as an xz (or other) stream after its set-up
# code; the first stream that unpacks to an ELF file is vmlinux.
extract_vmlinux() {
  local image=$1 dest=$2 magic tool offset
  for magic in '\xfd7zXZ\x00:xz -dc' '\x28\xb5\x2f\xfd:zstd -dcq' '\x1f\x8b\x08:gzip -dc'; do
    tool=${magic#*:}
    command -v "${tool%% *}" >/dev/null || continue
    # Byte offsets, one number a word.
    # shellcheck disable=SC2013
    for offset in $(LC_ALL=C grep -aboP "${magic%%:*}" "$image" | cut -d: -f1); do
      tail -c +$((offset + 1)) "$image" | $tool >"$dest" 2>/dev/null || true
      if [ "$(head -c 4 "$dest" | od -An -c | tr -d ' ')" = '177ELF' ]; then
        return 0
      fi
    done
  done
  return 1
}
if ! extract_vmlinux "/boot/vmlinuz-$kver" "$out/kernel.tmp"; then
  cp "/boot/vmlinuz-$kver" "$out/kernel.tmp"
fi
mv "$out/kernel.tmp" "$out/kernel"

# The initramfs tree: busybox, init, the modules in load order with their
# dependencies first.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/bin" "$root/lib/modules" "$root/proc" "$root/sys" "$root/dev" \
  "$root/root" "$root/run" "$root/tmp"
cp /bin/busybox "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
cp "$here/init" "$root/init"
chmod 755 "$root/init"

declare -A loaded=()
load_order=()
add_module() {
  local name=$1 params=$2 path dep
  path=$(grep -E "(^|/)${name//[-_]/[-_]}\.ko(\.[a-z]+)?:" "$moddir/modules.dep" | head -n 1)
  if [ -z "$path" ]; then
    # Built into the kernel: nothing to load.
    grep -qE "(^|/)${name//[-_]/[-_]}\.ko" "$moddir/modules.builtin" && return 0
    echo "build-image: module $name not found for kernel $kver" >&2
    exit 1
  fi
  local file=${path%%:*} deps=${path#*:}
  for dep in $deps; do
    dep=$(basename "$dep")
    add_module "${dep%%.ko*}" ""
  done
  local base
  base=$(basename "$file")
  base=${base%%.ko*}
  [ -n "${loaded[$base]:-}" ] && return 0
  loaded[$base]=1
  case $file in
    *.ko) cp "$moddir/$file" "$root/lib/modules/$base.ko" ;;
    *.ko.xz) xz -dc "$moddir/$file" >"$root/lib/modules/$base.ko" ;;
    *.ko.zst) zstd -dcq "$moddir/$file" >"$root/lib/modules/$base.ko" ;;
    *.ko.gz) gzip -dc "$moddir/$file" >"$root/lib/modules/$base.ko" ;;
  esac
  load_order+=("$base${params:+ $params}")
}
while read -r name params; do
  case $name in '' | '#'*) continue ;; esac
  add_module "$name" "$params"
done <"$here/modules"
printf '%s\n' "${load_order[@]}" >"$root/lib/modules/load-order"

(cd "$root" && find . -print0 | LC_ALL=C sort -z |
  cpio --null -o -H newc --quiet) >"$out/initramfs.cpio.tmp"
mv "$out/initramfs.cpio.tmp" "$out/initramfs.cpio"
echo "$kver" >"$out/kernel-version"
echo "$stamp" >"$out/stamp"
