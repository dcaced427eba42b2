#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Counts the guest instructions of every 10 ms window of the full chain,
# with the default keys and with the speech-aware levelling's, on the
# target without floating-point hardware (armel, qemu-arm -cpu arm926, the
# default build), over the speech programme and each onset signal, at 16
# and 32 bits, mono and stereo, and prints per signal the costliest window
# against the typical one (the median window of the same chain over the
# speech programme) and whether it is within the target, with the calls
# into floating-point library routines (libgcc's soft-float, libm) the
# windows make.  Counts repeat exactly from run to run.  Not part of the
# tests.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ensure_packages cmake gcc g++ make pkg-config g++-arm-linux-gnueabi qemu-user
start=$(date +%s)

out=$AGC_ROOT/build/insn-count-windows
root=$AGC_ROOT/build/armel-root
libc_root=/usr/arm-linux-gnueabi
mkdir -p "$out/counts"
bash "$AGC_ROOT/scripts/prepare-target-root.sh" armel "$root"
cc -O2 -Wall -Wextra -shared -fPIC -o "$out/guest_insn_counter.so" \
  "$AGC_ROOT/bench/insn_count/guest_insn_counter.c"
write_float_routines "$libc_root" "$out/float-routines"
cmake -S "$AGC_ROOT" -B "$out/build" \
  -DCMAKE_TOOLCHAIN_FILE="$AGC_ROOT/cmake/toolchains/armel.cmake" \
  -DAGC_TARGET_ROOT="$root" -DAGC_BUILD_TESTS=OFF -DAGC_BUILD_BENCHMARKS=OFF \
  -DAGC_BUILD_INSN_COUNT_DRIVER=ON >/dev/null
cmake --build "$out/build" --target window_count_driver -j "$(nproc)" >/dev/null
driver=$out/build/bench/insn_count/window_count_driver

# The marks of one run: stage signal rate channels bits.  Each line of the
# count: instructions so far, library calls so far, instructions inside
# the library routines so far.
count() {
  local file
  file=$out/counts/$(IFS=-; echo "$*")
  env -i qemu-arm -L "$libc_root" -cpu arm926 \
    -plugin "$out/guest_insn_counter.so,routines=$out/float-routines" \
    "$driver" "$@" >"$file.stdout" 2>"$file.stderr"
  awk '/^mark: / { n = $2 } /^routines: / { print n, $2, $3 }' "$file.stderr" >"$file"
}
export -f count
export out libc_root driver

mapfile -t signals < <(echo speech
  qemu-arm -L "$libc_root" "$driver" list | awk -F'\t' 'NR > 1 { print $1 }')
formats=("16000 1 16" "48000 2 16" "16000 1 32" "48000 2 32")
chains=(chain levelling)
for format in "${formats[@]}"; do
  for signal in "${signals[@]}"; do
    for stage in none "${chains[@]}"; do echo "$stage $signal $format"; done
  done
done | xargs -P "$(nproc)" -L 1 bash -c 'count "$@"' count

# Each window: the chain's instructions per frame between two marks, its
# library calls, and the instructions per frame inside library routines,
# less the none stage's for the same window.
window_costs() {
  local chain=$1 signal=$2 format=${3// /-} frames
  frames=$(sed -n 's/^frames per window: //p' "$out/counts/$chain-$signal-$format.stdout")
  paste -d ' ' "$out/counts/$chain-$signal-$format" "$out/counts/none-$signal-$format" |
    awk -v frames="$frames" '
      NR > 1 { print (($1 - c) - ($4 - n)) / frames, ($2 - k) - ($5 - m),
                     (($3 - i) - ($6 - j)) / frames }
      { c = $1; k = $2; i = $3; n = $4; m = $5; j = $6 }'
}

declare -A format_names=(["16000 1 16"]="16 kHz mono S16" ["48000 2 16"]="48 kHz stereo S16"
                         ["16000 1 32"]="16 kHz mono S32" ["48000 2 32"]="48 kHz stereo S32")
declare -A chain_names=([chain]="full chain" [levelling]="full chain, levelling")
# The costliest window may cost this many typical ones.
most=2
declare -A signal_names=([speech]="speech programme")
while IFS=$'\t' read -r index name; do
  signal_names[$index]=$name
done < <(qemu-arm -L "$libc_root" "$driver" list | awk 'NR > 1')

echo
echo "Guest instructions per frame of the full chain's 10 ms windows, armel (ARMv5TE soft-float), qemu-arm -cpu arm926"
for chain in "${chains[@]}"; do
  for format in "${formats[@]}"; do
    typical=$(window_costs "$chain" speech "$format" | sort -n |
      awk '{ v[NR] = $1 } END { printf "%.0f", v[int(NR / 2) + 1] }')
    echo
    echo "${chain_names[$chain]}, ${format_names[$format]}: typical window (median of the speech programme's) $typical"
    echo
    echo "| Signal | Mean | Costliest window | At s | Costliest / typical | ≤ $most × typical |" \
         "Library calls, most in a window | Per frame inside them, costliest window |"
    echo "|---|---:|---:|---:|---:|---|---:|---:|"
    for signal in "${signals[@]}"; do
      window_costs "$chain" "$signal" "$format" |
        awk -v typical="$typical" -v most="$most" -v name="${signal_names[$signal]}" '
          { sum += $1; if ($1 > worst) { worst = $1; at = NR - 1; inside = $3 }
            if ($2 > calls) calls = $2 }
          END { ratio = worst / typical
                printf "| %s | %.0f | %.0f | %.2f | %.2f | %s | %d | %.0f |\n", name,
                       sum / NR, worst, at / 100, ratio,
                       (ratio <= most ? "met" : "not met"), calls, inside }'
    done | tee "$out/table"
    # The onset signals' rows, without the speech programme's.
    awk -F' [|] ' -v most="$most" 'NR > 1 && $5 + 0 > worst { worst = $5 + 0; name = $1 }
      END { sub(/^[|] /, "", name)
            printf "\nCostliest onset window / typical: %.2f (%s), target ≤ %s: %s\n",
                   worst, name, most, (worst <= most ? "met" : "not met") }' "$out/table"
  done
done
echo
echo "insn-count-windows took $(($(date +%s) - start)) s"
