#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds and runs the side-by-side benchmark of the plugin's processing
# against speexdsp's and webrtc's AGCs (installing their Debian packages),
# then prints the speed, costliest-window and memory tables and the
# targets they meet.  Not part of the tests.  Extra arguments go to the
# benchmark program, for example
#   scripts/bench.sh --benchmark_filter='16 kHz'
# AGC_BENCH_CPU=N runs the program pinned to CPU N (taskset), so that its
# single-window times do not move between cores:
#   AGC_BENCH_CPU=3 scripts/bench.sh
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ensure_build_packages
ensure_packages libspeexdsp-dev libwebrtc-audio-processing-dev

dir=$AGC_ROOT/build/bench
cmake -S "$AGC_ROOT" -B "$dir" -DAGC_BUILD_PEER_BENCHMARKS=ON \
  -DAGC_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target peer_bench
if [ -n "${AGC_BENCH_CPU:-}" ]; then
  taskset -c "$AGC_BENCH_CPU" "$dir/bench/peers/peer_bench" "$@"
else
  "$dir/bench/peers/peer_bench" "$@"
fi
