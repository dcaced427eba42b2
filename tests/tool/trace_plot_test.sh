#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# What the offline tool writes besides the output: the trace has one line
# per analysis window (windows restart at every period, the last one of a
# period may be short), asking for a trace or a plot leaves the output
# unchanged, the plot is a PNG or SVG picture; progress is shown on a
# terminal only; and a FLAC input gives the same output as the same samples
# in a WAV file.
# Usage: trace_plot_test.sh AGC_PROCESS AGC_SPEECH_SAMPLE WRITE_TEST_WAV
set -euo pipefail
tool=$1
make_sample=$2
write_wav=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
check() {
  if [ "$1" = ok ]; then echo "ok   $2"; else echo "FAIL $2"; failed=1; fi
}
verdict() { if "$@"; then echo ok; else echo fail; fi; }

# 2 s at 16000 Hz in periods of 1000 frames: 32 periods of six 160-frame
# windows and one of 40 frames.
"$make_sample" --rate 16000 --seconds 2 --peak -30 "$dir/in.wav"
"$tool" -q --period 1000 "$dir/in.wav" "$dir/plain.raw"
"$tool" -q --period 1000 --trace "$dir/trace.csv" --plot "$dir/plot.png" \
  "$dir/in.wav" "$dir/traced.raw"
"$tool" -q --period 1000 --plot "$dir/plot.svg" "$dir/in.wav" "$dir/svg.raw"

check "$(verdict cmp -s "$dir/plain.raw" "$dir/traced.raw")" \
  "the output with --trace and --plot equals the output without"
check "$(verdict cmp -s "$dir/plain.raw" "$dir/svg.raw")" \
  "the output with an SVG plot equals the output without"
check "$(verdict test "$(head -n 1 "$dir/trace.csv")" = \
  "time_s,peak,rms,level,gain_mode,gain,output_peak")" "trace header"
rows=$(($(wc -l <"$dir/trace.csv") - 1))
check "$(verdict test "$rows" -eq $((32 * 7)))" "trace rows: $rows, one per window"
# Window starts: 0, 0.01, ..., 0.06 in each period, then the next period.
expected_times=$(awk 'BEGIN { for (p = 0; p < 32; ++p) for (w = 0; w < 7; ++w)
  printf "%.4f\n", (p * 1000 + w * 160) / 16000 }')
check "$(verdict cmp -s <(echo "$expected_times") \
  <(tail -n +2 "$dir/trace.csv" | cut -d, -f1))" "trace window times"
bad_fields=$(tail -n +2 "$dir/trace.csv" |
  awk -F, '$5 < 0 || $5 > 3 || $6 <= 0 || $7 > 32767 || $2 > 32768' | wc -l)
check "$(verdict test "$bad_fields" -eq 0)" "trace gain modes, gains and peaks in range"
raised=$(tail -n +2 "$dir/trace.csv" | awk -F, '$6 > 2' | wc -l)
check "$(verdict test "$raised" -gt 0)" "the gain rose on the quiet sample ($raised windows above 6 dB)"
check "$(verdict test "$(head -c 8 "$dir/plot.png" | od -An -tx1 | tr -d ' ')" = \
  89504e470d0a1a0a)" "the plot is a PNG picture"
check "$(verdict grep -q '<svg' "$dir/plot.svg")" "the .svg plot is an SVG picture"

# script(1) gives the tool a terminal.
script -qec "'$tool' --period 1000 '$dir/in.wav' '$dir/tty.raw'" /dev/null \
  >"$dir/tty.txt"
check "$(verdict grep -q $'in.wav: 100%' "$dir/tty.txt")" "progress on a terminal"
"$tool" --period 1000 "$dir/in.wav" "$dir/file.raw" >"$dir/stdout.txt" 2>"$dir/stderr.txt"
check "$(verdict test ! -s "$dir/stderr.txt")" "no progress when standard error is a file"
check "$(verdict grep -q '^output peak' "$dir/stdout.txt")" "level summary on standard output"

"$write_wav" "$dir/same.wav" 48000 pcm16
"$write_wav" "$dir/same.flac" 48000 pcm16
"$tool" -q "$dir/same.wav" "$dir/from-wav.raw"
"$tool" -q "$dir/same.flac" "$dir/from-flac.raw"
"$tool" -q "$dir/same.wav" "$dir/out.flac"
check "$(verdict cmp -s "$dir/from-wav.raw" "$dir/from-flac.raw")" \
  "a FLAC input gives the output of the same samples in WAV"
check "$(verdict test "$(head -c 4 "$dir/out.flac")" = fLaC)" \
  "an output named .flac is a FLAC file"
exit "$failed"
