#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Boots one machine and checks what every other VM test relies on: the guest
# sees both sound cards and no network device, runs in the host's file system
# (read-only, with a writable /tmp) in the caller's directory, the host's ALSA
# clients drive the cards, the system log is kept, and the command's output
# and exit status come back.
set -uo pipefail
run=$1 image=$2
cd "$(dirname "$0")" || exit

# The guest's shell expands what the single quotes keep from this one.
# shellcheck disable=SC2016
output=$("$run" -t 120 -i "$image" sh -c '
  grep -q "\[Loopback *\]" /proc/asound/cards && echo "card Loopback"
  grep -q "\[Dummy *\]" /proc/asound/cards && echo "card Dummy"
  [ -c /dev/snd/controlC0 ] && [ -c /dev/snd/pcmC0D1c ] && echo "device nodes"
  [ "$(ls /sys/class/net)" = lo ] && echo "no network device"
  touch /usr/agc-vm-probe 2>/dev/null || echo "host read-only"
  echo x >/tmp/probe && echo "tmp writable"
  [ "$(pwd)" = "'"$PWD"'" ] && echo "in the caller directory"
  amixer -c Dummy controls | grep -q "name=.Master Volume." &&
    echo "amixer lists the controls"
  aplay -q -D hw:Dummy -f S16_LE -r 48000 -c 2 -d 1 /dev/zero &&
    echo "aplay plays"
  logger -p user.err "agc-vm-probe" && sleep 0.2 &&
    grep -q "agc-vm-probe" /tmp/syslog && echo "system log kept"
  exit 7')
status=$?
echo "$output"

failed=0
for expected in "card Loopback" "card Dummy" "device nodes" "no network device" \
  "host read-only" "tmp writable" "in the caller directory" \
  "amixer lists the controls" "aplay plays" "system log kept"; do
  if ! grep -qx "$expected" <<<"$output"; then
    echo "FAIL: missing \"$expected\""
    failed=1
  fi
done
if [ "$status" -ne 7 ]; then
  echo "FAIL: exit status $status, expected 7"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
