#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs one command in a fresh virtual machine with the sound cards
# "Loopback" (snd-aloop, card 0) and "Dummy" (snd-dummy, card 1), and exits
# with its exit status after printing its output.
#
#   scripts/vm/run.sh [-t SECONDS] [-i IMAGE_DIR] COMMAND [ARG...]
#
# Inside, the command runs as root in the host's own file system (read-only,
# with the guest's /proc, /sys, /dev and an empty /tmp) in the current
# directory, so the host's built binaries, alsa-lib and alsa-utils are used as
# they are.  The guest has no network device.  The system log of the guest is
# /tmp/syslog.  The image is built (cached) into IMAGE_DIR, by default
# $AGC_VM_IMAGE or build/vm-image.  The exit status is 124 when the machine
# did not finish within SECONDS (default 120), 125 when it failed to run the
# command.
#
# AGC_VM_ACCEL=kvm or tcg forces the accelerator; by default KVM is used when
# a trial boot under it succeeds (the result is kept in IMAGE_DIR/accel).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
timeout=120
image=${AGC_VM_IMAGE:-$here/../../build/vm-image}
while getopts t:i: opt; do
  case $opt in
    t) timeout=$OPTARG ;;
    i) image=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then
  echo "usage: $0 [-t SECONDS] [-i IMAGE_DIR] COMMAND [ARG...]" >&2
  exit 2
fi

# boot ACCEL SECONDS RUNDIR: runs RUNDIR/command in a machine, leaving the
# console in RUNDIR/console and, when the command ran, RUNDIR/output and
# RUNDIR/status; returns qemu's status (124 on timeout).
boot() {
  local accel=$1 seconds=$2 rundir=$3 cpu=qemu64
  [ "$accel" = kvm ] && cpu=host
  timeout --foreground -k 5 "$seconds" qemu-system-x86_64 \
    -accel "$accel" -M pc -cpu "$cpu" -smp 1 -m 1024 \
    -nodefaults -display none -no-reboot -nic none \
    -serial "file:$rundir/console" \
    -kernel "$image/kernel" -initrd "$image/initramfs.cpio" \
    -append "console=ttyS0 quiet panic=-1 mitigations=off cryptomgr.notests no_timer_check nowatchdog agc.run=$rundir" \
    -fsdev "local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap" \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    -fsdev "local,id=hostrun,path=$rundir,security_model=none" \
    -device virtio-9p-pci,fsdev=hostrun,mount_tag=hostrun
}

# Under /var/tmp rather than /tmp: the guest mounts an empty /tmp.
new_rundir() {
  mktemp -d /var/tmp/agc-vm.XXXXXX
}

# On nested hosts /dev/kvm can be present and still hang or crash this
# kernel, so KVM has to prove itself with a trial boot first.
pick_accel() {
  local probe accel=tcg
  if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
    probe=$(new_rundir)
    echo 'exit 0' >"$probe/command"
    if boot kvm 15 "$probe" >/dev/null 2>&1 && [ "$(cat "$probe/status" 2>/dev/null)" = 0 ]; then
      accel=kvm
    fi
    rm -rf "$probe"
  fi
  echo "$accel" >"$image/accel"
}

# Concurrent runs (ctest -j) must not rebuild the image under each other.
mkdir -p "$image"
exec 9>"$image/.lock"
flock 9
"$here/build-image.sh" "$image"
[ -n "${AGC_VM_ACCEL:-}" ] || [ -f "$image/accel" ] || pick_accel
flock -u 9
accel=${AGC_VM_ACCEL:-$(cat "$image/accel")}

rundir=$(new_rundir)
trap 'rm -rf "$rundir"' EXIT
# The guest's shell is a POSIX sh: quote every word in single quotes.
sh_quote() {
  local word=$1
  printf "'%s'" "${word//\'/\'\\\'\'}"
}
{
  printf 'cd %s || exit 125\nexec' "$(sh_quote "$PWD")"
  for word in "$@"; do
    printf ' %s' "$(sh_quote "$word")"
  done
  printf '\n'
} >"$rundir/command"
# The folders under /tmp the guest must see: the current one and the
# project's (its scripts and build trees).
for dir in "$PWD" "$(cd "$here/../.." && pwd)"; do
  case $dir in /tmp/?*)
    top=${dir#/tmp/}
    echo "${top%%/*}" ;;
  esac
done | sort -u >"$rundir/keep"

set +e
boot "$accel" "$timeout" "$rundir"
qemu_status=$?
set -e

[ -f "$rundir/output" ] && cat "$rundir/output"
if [ -f "$rundir/status" ]; then
  exit "$(cat "$rundir/status")"
fi
if [ "$qemu_status" -eq 124 ]; then
  echo "vm: no result within $timeout s ($accel); console:" >&2
  status=124
else
  echo "vm: the machine stopped without a result (qemu $qemu_status, $accel); console:" >&2
  status=125
fi
cat "$rundir/console" >&2 || true
exit "$status"
