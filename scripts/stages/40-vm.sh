# SPDX-License-Identifier: BSD-3-Clause
# Tests against the kernel's sound core with real cards (snd-aloop,
# snd-dummy) and real ALSA clients; each test boots one virtual machine and
# runs many cases in it.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
ensure_packages qemu-system-x86 linux-image-amd64 busybox-static alsa-utils \
  cpio xz-utils
# The clients of the client matrix (tests/vm/clients).
ensure_packages sox libsox-fmt-alsa ffmpeg mpg123 gstreamer1.0-tools \
  gstreamer1.0-alsa gstreamer1.0-plugins-base pulseaudio pulseaudio-utils \
  pipewire pipewire-bin libspa-0.2-modules wireplumber dbus-daemon
build_preset vm
# A machine emulates one CPU on one host thread; more machines than cores
# would starve the real-time audio inside them.
jobs=$(nproc)
[ "$jobs" -gt 1 ] && jobs=$((jobs - 1))
run_ctest vm "$AGC_ROOT/build/vm" -L vm -j "$jobs"
