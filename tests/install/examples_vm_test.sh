#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The example PCMs as users get them, on a machine whose card 0 is snd-aloop
# (run inside the VM bed): agc_playback and agc_capture open for formats and
# rates the plugin does not take itself, create the switch on card 0 switched
# off and writable by amixer, pass the audio unchanged while it is off and
# raise a quiet signal while it is on.
# Usage: examples_vm_test.sh PLUGIN_SO AGC_SPEECH_SAMPLE EXAMPLES_DIR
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
switch() { amixer -q -c 0 cset name='tovi agc enabled' "$1"; }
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

check "$(verdict test "$(amixer -c 0 cget name='tovi agc enabled' 2>/dev/null)" = "")" \
  "no switch on card 0 before the first open"
# 8-bit 22050 Hz mono: the outer plug converts it for the plugin.
aplay -q -D agc_playback -f U8 -r 22050 -c 1 -d 1 /dev/zero
check "$(verdict test $? -eq 0)" "aplay -D agc_playback plays 8-bit 22050 Hz"
values=$(amixer -c 0 cget name='tovi agc enabled' | grep ': values=')
check "$(verdict test "$values" = "  : values=off")" "the switch exists, one member, off ($values)"
switch on
check "$(verdict test $? -eq 0)" "amixer switches it on"
switch off

# Playback: what reaches card 0's loopback comes out of its device 1, here
# always as 16-bit 48 kHz mono, whatever the client plays.
# play_through_agc NAME FILE: records to played-NAME.wav.
play_through_agc() {
  arecord -q -D hw:0,1,0 -f S16_LE -r 48000 -c 1 -d 4 "$dir/played-$1.wav" &
  local recorder=$!
  # The recorder, not the player, sets the loopback's format.
  wait_running pcm1c/sub0
  aplay -q -D agc_playback "$2"
  local status=$?
  wait "$recorder"
  return "$status"
}
for state in off on; do
  switch "$state"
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
switch on
arecord -q -D agc_capture -f S16_LE -r 16000 -c 2 -d 3 "$dir/recorded.wav" &
recorder=$!
wait_running pcm0c/sub0
aplay -q -D plughw:0,1,0 "$dir/quiet.wav"
wait "$recorder"
check "$(verdict test $? -eq 0)" "arecord -D agc_capture records 16000 Hz stereo"
check_raised "capture at 16000 Hz stereo, switch on" "$dir/recorded.wav"
exit "$failed"
