#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# What the offline tool refuses: each case must exit non-zero, say why on
# standard error, and leave no output file (not even a partial one).
# Usage: bad_inputs_test.sh AGC_PROCESS WRITE_TEST_WAV
set -euo pipefail
tool=$1
write_wav=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$write_wav" "$dir/rate7999.wav" 7999 pcm16
"$write_wav" "$dir/rate192001.wav" 192001 pcm16
"$write_wav" "$dir/u8.wav" 48000 u8
"$write_wav" "$dir/float.wav" 48000 float
"$write_wav" "$dir/good.wav" 48000 pcm16
mkdir "$dir/folder"
echo "not audio" >"$dir/text.wav"

failed=0
# input | output | extra option | expected message
while IFS='|' read -r input output option expected; do
  rm -f "$dir/out.wav" "$dir/out.wav.partial"
  set +e
  read -ra options <<<"$option"
  message=$("$tool" "${options[@]}" "$dir/$input" "$dir/$output" 2>&1 >/dev/null)
  status=$?
  set -e
  problem=
  [ "$status" -ne 0 ] || problem="exit status 0"
  grep -qF -- "$expected" <<<"$message" || problem="${problem:+$problem, }message '$message'"
  if [ "$output" = out.wav ] && ls "$dir"/out.wav* >/dev/null 2>&1; then
    problem="${problem:+$problem, }an output file was written"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL $input ${option:+($option)}: $problem (expected '$expected')"
    failed=1
  else
    echo "ok   $input ${option:+($option)}: $message"
  fi
done <<'CASES'
missing.wav|out.wav||missing.wav: no such file
folder|out.wav||folder: is a directory, not a sound file
text.wav|out.wav||not a sound file libsndfile can read
rate7999.wav|out.wav||sample rate 7999 Hz is not supported; supported rates are 8000 to 192000 Hz
rate192001.wav|out.wav||sample rate 192001 Hz is not supported
u8.wav|out.wav||samples are Unsigned 8 bit PCM; only signed 16-bit, 24-bit or 32-bit
float.wav|out.wav||samples are 32 bit float; only signed 16-bit, 24-bit or 32-bit
good.wav|folder||folder: is a directory
good.wav|out.wav|--period 0|--period: Value 0 not in range
good.wav|out.wav|--target-level 3|--target-level: Invalid target_level 3: expected an integer from -120 to 0 (dBFS)
good.wav|out.wav|--target-level -12.5|--target-level: Invalid target_level -12.5: expected an integer from -120 to 0 (dBFS)
good.wav|out.wav|--target-level -012|--target-level: Invalid target_level -012: an ALSA configuration reads a leading 0 as octal; write the number without it
good.wav|out.wav|--max-gain loud|--max-gain: Invalid max_gain "loud": expected an integer from 0 to 120 (dB)
good.wav|out.wav|--above-target-time 0|--above-target-time: Invalid above_target_time 0: expected seconds from 0.01 to 3600
good.wav|out.wav|--below-threshold-time -1|--below-threshold-time: Invalid below_threshold_time -1: expected seconds from 0.01 to 3600
good.wav|out.wav|--dynamic-range 6 --threshold 0|Invalid dynamic_range 6: needs a threshold below 0 dBFS (threshold is 0)
good.wav|out.flac|--period 100000000|--period: Value 100000000 not in range
CASES

# gnuplot is needed for a plot, and only then.
set +e
message=$(PATH=/nonexistent "$tool" --plot "$dir/plot.png" "$dir/good.wav" "$dir/out.wav" 2>&1 >/dev/null)
status=$?
set -e
if [ "$status" -eq 0 ] || ! grep -qF "needs gnuplot" <<<"$message" || [ -e "$dir/out.wav" ]; then
  echo "FAIL --plot without gnuplot: status $status, message '$message'"
  failed=1
fi
if ! PATH=/nonexistent "$tool" -q "$dir/good.wav" "$dir/out.wav" || [ ! -s "$dir/out.wav" ]; then
  echo "FAIL processing without gnuplot and without --plot"
  failed=1
fi
exit "$failed"
