#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs the behaviour benchmark: synthesises speech with espeak-ng, runs the
# plugin (the blocks of bench/peers/behaviour_rows.conf and the examples'
# blocks as shipped, or only those of the configuration files given as
# arguments, at several transfer sizes) and the peers' gain controls on the
# same signals, prints the tables into
# build/behaviour/results.txt as well and draws the plots into
# build/behaviour/*.png.  Not part of the tests.  AGC_BENCH_THREADS (4)
# sets the threads it runs on; AGC_BENCH_SWEEP=full sweeps every transfer
# size from 1 to 8192 instead of about 300 of them, AGC_BENCH_SWEEP=none
# leaves the sweep out.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ensure_build_packages
ensure_packages libspeexdsp-dev libwebrtc-audio-processing-dev espeak-ng sox \
  gnuplot-nox

dir=$AGC_ROOT/build/behaviour
speech=$dir/speech
mkdir -p "$speech"
# Several voices, each saying a few sentences, resampled to 48 kHz.
voices=(en-gb en-us+f3 en-gb-scotland en-us+f5 en-gb-x-rp+m3)
sentences=(
  "Please leave a message after the tone, and we will call you back."
  "The next train to the city centre leaves from platform four."
  "Can you hear me now? I am standing right next to the door."
  "Turn left at the second crossing, then keep going for a mile."
  "Our office is open from nine in the morning until five."
)
n=0
for voice in "${voices[@]}"; do
  for sentence in "${sentences[@]}"; do
    file=$(printf '%s/%02d.wav' "$speech" "$n")
    if [ ! -s "$file" ]; then
      espeak-ng -v "$voice" -w "$dir/raw.wav" "$sentence"
      sox "$dir/raw.wav" -e floating-point -b 32 "$file" rate -v 48000
    fi
    n=$((n + 1))
  done
done
rm -f "$dir/raw.wav"

cmake -S "$AGC_ROOT" -B "$dir/build" -DAGC_BUILD_PEER_BENCHMARKS=ON \
  -DAGC_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir/build" -j "${AGC_BENCH_THREADS:-4}" --target behaviour_bench >/dev/null
if [ $# -gt 0 ]; then
  rows=("$@")
else
  rows=("$AGC_ROOT/bench/peers/behaviour_rows.conf" "$AGC_ROOT"/examples/*.conf)
fi
"$dir/build/bench/peers/behaviour_bench" "$speech" "$dir" "${rows[@]}" |
  tee "$dir/results.txt"
plots=(microphone playback pauses)
[ "${AGC_BENCH_SWEEP:-}" = none ] || plots+=(sweep)
for plot in "${plots[@]}"; do
  gnuplot -e "dir='$dir'" "$AGC_ROOT/bench/peers/behaviour_$plot.gp"
  echo "plot: $dir/$plot.png"
done
