#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The example PCMs as users get them, on a machine whose card 0 is snd-aloop
# and card 1 snd-dummy (run inside the VM bed): agc_playback and agc_capture
# open for formats and rates the plugin does not take itself, create their
# switches (index 0 and 1) on card 0 switched off and writable by amixer,
# pass the audio unchanged while their switch is off and raise a quiet
# signal while it is on; the one switch leaves the other direction alone.
# With arguments (agc_playback:1, agc_capture:CARD=Dummy) they play to and
# switch on the card and device named.
# Usage: examples_vm_test.sh PLUGIN_SO AGC_SPEECH_SAMPLE EXAMPLES_DIR
# Some helpers run only as another's command (verdict above ...).
# shellcheck disable=SC2317
set -uo pipefail
plugin=$1
make_sample=$2
examples=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

. "$(dirname "$0")/example_pcms.sh"
use_example_pcms "$dir" "$plugin" "$examples"

failed=0
check() {
  if [ "$1" = ok ]; then echo "ok   $2"; else echo "FAIL $2"; failed=1; fi
}
verdict() { if "$@"; then echo ok; else echo fail; fi; }
# The examples' switches: index 0 for playback, 1 for capture.
switch() { amixer -q -c "${3:-0}" cset name="tovi agc enabled,index=$1" "$2"; }
switch_values() {
  amixer -c "${2:-0}" cget name="tovi agc enabled,index=$1" 2>/dev/null | grep ': values='
}
# Largest sample magnitude of a 16-bit WAV file (44-byte header, as
# libsndfile and arecord write them), in dBFS.
peak_dbfs() {
  tail -c +45 "$1" | od -An -v -td2 -w2 |
    awk '{ v = $1 < 0 ? -$1 : $1; if (v > p) p = v }
      END { printf "%.1f\n", (p > 0 ? 20 * log(p / 32767) / log(10) : -200) }'
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# check_raised WHAT FILE: the gain control brought FILE's -35 dBFS speech
# well up, and no sample above its -1 dBFS clip level.
check_raised() {
  local peak
  peak=$(peak_dbfs "$2")
  check "$(verdict above "$peak" -20)" "$1: the peak is raised to $peak dBFS"
  check "$(verdict above -0.9 "$peak")" "$1: no sample above the clip level"
}

"$make_sample" --rate 48000 --seconds 2 --peak -35 "$dir/quiet.wav"
echo "input peak $(peak_dbfs "$dir/quiet.wav") dBFS"

check "$(verdict test "$(amixer -c 0 controls | grep -c 'tovi agc enabled')" = 0)" \
  "no switch on card 0 before the first open"
# 8-bit 22050 Hz mono: the outer plug converts it for the plugin.
aplay -q -D agc_playback -f U8 -r 22050 -c 1 -d 1 /dev/zero
check "$(verdict test $? -eq 0)" "aplay -D agc_playback plays 8-bit 22050 Hz"
values=$(switch_values 0)
check "$(verdict test "$values" = "  : values=off")" "the playback switch exists, one member, off ($values)"
check "$(verdict test "$(switch_values 1)" = "")" "no capture switch before agc_capture opens"
switch 0 on
check "$(verdict test $? -eq 0)" "amixer switches it on"
switch 0 off

# Playback: what reaches card 0's loopback comes out of its device 1, here
# always as 16-bit 48 kHz mono, whatever the client plays.
# play_through_agc NAME FILE [PCM [DEVICE]]: plays FILE to PCM
# (agc_playback), which reaches card 0's DEVICE (0), and records what comes
# out of the other device to played-NAME.wav.
play_through_agc() {
  local device=${4:-0}
  local other=$((1 - device))
  arecord -q -D "hw:0,$other,0" -f S16_LE -r 48000 -c 1 -d 4 "$dir/played-$1.wav" &
  local recorder=$!
  # The recorder, not the player, sets the loopback's format.
  wait_running "pcm${other}c/sub0"
  aplay -q -D "${3:-agc_playback}" "$2"
  local status=$?
  wait "$recorder"
  return "$status"
}
for state in off on; do
  switch 0 "$state"
  play_through_agc "$state" "$dir/quiet.wav"
  check "$(verdict test $? -eq 0)" "aplay -D agc_playback with the switch $state"
done

# The capture starts before the playback: compare from the first sample
# that is not zero.  snd-aloop can drop frames in the last period of a
# stream (aplay's periods here are 0.125 s), so the last 0.25 s are left
# out.  (No process substitution: the bed has no /dev/fd.)
samples() {
  tail -c +45 "$1" | od -An -v -td2 -w2 |
    awk -v n="$2" 'started || $1 != 0 { started = 1; if (n-- > 0) print $1 }'
}
count=$(($(samples "$dir/quiet.wav" 1000000 | wc -l) - 12000))
samples "$dir/quiet.wav" "$count" >"$dir/quiet.txt"
samples "$dir/played-off.wav" "$count" >"$dir/played-off.txt"
check "$(verdict cmp -s "$dir/quiet.txt" "$dir/played-off.txt")" \
  "switch off: the played samples arrive unchanged"
check_raised "playback, switch on" "$dir/played-on.wav"

# 32-bit 44100 Hz stereo: converted on the way in and on the way out.
"$make_sample" --rate 44100 --bits 32 --channels 2 --seconds 2 --peak -35 "$dir/quiet-44100.wav"
play_through_agc 44100 "$dir/quiet-44100.wav"
check "$(verdict test $? -eq 0)" "aplay -D agc_playback plays 32-bit 44100 Hz stereo"
check_raised "playback of 32-bit 44100 Hz stereo, switch on" "$dir/played-44100.wav"

# Capture at 16000 Hz stereo: the plug converts from the plugin's 48 kHz.
# record_through_agc NAME: records card 0's device 0 through agc_capture
# to recorded-NAME.wav while the quiet sample plays into device 1.
record_through_agc() {
  arecord -q -D agc_capture -f S16_LE -r 16000 -c 2 -d 3 "$dir/recorded-$1.wav" &
  local recorder=$!
  wait_running pcm0c/sub0
  aplay -q -D plughw:0,1,0 "$dir/quiet.wav"
  wait "$recorder"
}
# The playback switch stays on: the capture has its own.
record_through_agc playback-switch-on
check "$(verdict test $? -eq 0)" "arecord -D agc_capture records 16000 Hz stereo"
values=$(switch_values 1)
check "$(verdict test "$values" = "  : values=off")" "the capture switch exists, off ($values)"
peak=$(peak_dbfs "$dir/recorded-playback-switch-on.wav")
check "$(verdict above -30 "$peak")" \
  "capture, its switch off and the playback switch on: left at $peak dBFS"
switch 1 on
record_through_agc on
check_raised "capture at 16000 Hz stereo, switch on" "$dir/recorded-on.wav"
switch 0 off
values=$(switch_values 1)
check "$(verdict test "$values" = "  : values=on")" \
  "switching playback off leaves the capture switch on ($values)"

# Arguments: card 0's device 1 (its loopback comes out of device 0), then
# card 1, which has no switch yet.
switch 0 on
play_through_agc device-1 "$dir/quiet.wav" agc_playback:0,1 1
check "$(verdict test $? -eq 0)" "aplay -D agc_playback:0,1"
check_raised "playback to device 1, switch on" "$dir/played-device-1.wav"
check "$(verdict test "$(amixer -c 1 controls | grep -c 'tovi agc enabled')" = 0)" \
  "no switch on card 1 before an open names it"
aplay -q -D agc_playback:1 -d 1 -f S16_LE -r 48000 /dev/zero
check "$(verdict test $? -eq 0)" "aplay -D agc_playback:1 plays to card 1"
arecord -q -D agc_capture:CARD=Dummy,DEV=0 -d 1 -f S16_LE -r 48000 /dev/null
check "$(verdict test $? -eq 0)" "arecord -D agc_capture:CARD=Dummy,DEV=0 records from card 1"
for index in 0 1; do
  values=$(switch_values "$index" 1)
  check "$(verdict test "$values" = "  : values=off")" \
    "card 1 has its own switch with index $index, off ($values)"
done
# Each card's devices are listed with the example's name and the card's.
listed=$(aplay -L 2>/dev/null | grep -A2 -x 'agc_playback:CARD=Dummy,DEV=0' | tail -n 1)
check "$(verdict test "$listed" = "    Playback with automatic gain control (card Dummy)")" \
  "aplay -L lists agc_playback:CARD=Dummy,DEV=0 ($listed)"
exit "$failed"
