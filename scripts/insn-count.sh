#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Counts the guest instructions per frame that the filter, the gain control,
# the two together, the processing chain (with the default keys, with the
# speech-aware levelling, and with the rewind history as the plugin's
# transfer keeps it) cost on the target without floating-point hardware:
# Debian's armel port (ARMv5TE, soft-float), run under qemu-arm -cpu arm926
# with the project's counting plugin.  Two builds are counted: the plain
# floating-point code (every operation a soft-float library call) and the
# default build, which uses the integer routines of src/exact_arithmetic on
# such targets.  Prints a table, the calls into floating-point library
# routines (libgcc's soft-float, libm) the default build makes, then the
# levelling against the default chain and the chain against its budgets;
# counts repeat exactly from run to run.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ensure_packages cmake gcc g++ make pkg-config g++-arm-linux-gnueabi qemu-user
start=$(date +%s)

out=$AGC_ROOT/build/insn-count
root=$AGC_ROOT/build/armel-root
libc_root=/usr/arm-linux-gnueabi
mkdir -p "$out/counts"
bash "$AGC_ROOT/scripts/prepare-target-root.sh" armel "$root"
cc -O2 -Wall -Wextra -shared -fPIC -o "$out/guest_insn_counter.so" \
  "$AGC_ROOT/bench/insn_count/guest_insn_counter.c"
write_float_routines "$libc_root" "$out/float-routines"

builds=(plain:OFF default:AUTO)
for build in "${builds[@]}"; do
  cmake -S "$AGC_ROOT" -B "$out/${build%:*}" \
    -DCMAKE_TOOLCHAIN_FILE="$AGC_ROOT/cmake/toolchains/armel.cmake" \
    -DAGC_TARGET_ROOT="$root" -DAGC_BUILD_TESTS=OFF -DAGC_BUILD_BENCHMARKS=OFF \
    -DAGC_BUILD_INSN_COUNT_DRIVER=ON -DAGC_INTEGER_ARITHMETIC="${build#*:}" \
    >/dev/null
  cmake --build "$out/${build%:*}" --target insn_count_driver -j "$(nproc)" \
    >/dev/null
done

# One count: build stage rate channels bits passes.  A clean environment,
# since the environment is part of what the guest executes at start-up.
count() {
  local file
  file=$out/counts/$(IFS=-; echo "$*")
  env -i qemu-arm -L "$libc_root" -cpu arm926 \
    -plugin "$out/guest_insn_counter.so,routines=$out/float-routines" \
    "$out/$1/bench/insn_count/insn_count_driver" "${@:2}" \
    >"$file.stdout" 2>"$file.stderr"
  sed -n 's/^insns: //p' "$file.stderr" >"$file"
}
export -f count
export out libc_root

formats=("16000 1 16" "48000 2 16" "16000 1 32" "48000 2 32")
stages=(none filter agc chain processing levelling transfer)
for build in "${builds[@]}"; do
  for format in "${formats[@]}"; do
    for stage in "${stages[@]}"; do
      for passes in 1 2; do echo "${build%:*} $stage $format $passes"; done
    done
  done
done | xargs -P "$(nproc)" -L 1 bash -c 'count "$@"' count

# Instructions per frame of one stage: the second pass minus the first,
# less the same difference of the stage that only copies the periods.
per_frame() {
  local build=$1 stage=$2 format=${3// /-}
  local frames
  frames=$(sed -n 's/^frames per pass: //p' "$out/counts/$build-none-$format-1.stdout")
  awk -v s1="$(cat "$out/counts/$build-$stage-$format-1")" \
      -v s2="$(cat "$out/counts/$build-$stage-$format-2")" \
      -v n1="$(cat "$out/counts/$build-none-$format-1")" \
      -v n2="$(cat "$out/counts/$build-none-$format-2")" \
      -v frames="$frames" 'BEGIN { printf "%.0f", ((s2 - s1) - (n2 - n1)) / frames }'
}

# One pass's figure of a stage, from the line "$4: N" of its runs' stderr:
# the second pass's less the first's, less the same of the none stage.
per_pass() {
  local build=$1 stage=$2 format=${3// /-} key=$4 c
  c=$out/counts/$build
  awk -v key="$key: " 'FNR == 1 { file++ } index($0, key) == 1 {
      v[file] = substr($0, length(key) + 1) }
    END { printf "%.0f", (v[2] - v[1]) - (v[4] - v[3]) }' \
    "$c-$stage-$format-1.stderr" "$c-$stage-$format-2.stderr" \
    "$c-none-$format-1.stderr" "$c-none-$format-2.stderr"
}

# The routines one pass of a stage calls, most called first: "NAME N, ...".
routines_called() {
  local build=$1 stage=$2 format=${3// /-} c
  c=$out/counts/$build-$stage-$format
  awk 'FNR == 1 { file++ } /^calls / { name = substr($2, 1, length($2) - 1)
      n[name] += (file == 2 ? $3 : -$3) }
    END { for (r in n) if (n[r] > 0) print n[r], r }' \
    "$c-1.stderr" "$c-2.stderr" | sort -rn | head -n 6 |
    awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }'
}

# The two builds must agree on every output bit.
for format in "${formats[@]}"; do
  for stage in "${stages[@]}"; do
    for passes in 1 2; do
      name=$stage-${format// /-}-$passes
      if ! cmp -s "$out/counts/plain-$name.stdout" "$out/counts/default-$name.stdout"; then
        echo "insn-count: the builds' outputs differ for $stage ${format// /-} $passes" >&2
        exit 1
      fi
    done
  done
done

declare -A format_names=(["16000 1 16"]="16 kHz mono S16" ["48000 2 16"]="48 kHz stereo S16"
  ["16000 1 32"]="16 kHz mono S32" ["48000 2 32"]="48 kHz stereo S32")
declare -A stage_names=([filter]="filter" [agc]="gain control"
  [chain]="filter then gain control" [processing]="processing chain"
  [levelling]="processing chain, levelling"
  [transfer]="full chain (processing chain, rewind history)")
declare -A budgets=(["16000 1 16"]=500 ["48000 2 16"]=1000)
echo
echo "Guest instructions per frame, armel (ARMv5TE soft-float), qemu-arm -cpu arm926"
echo
echo "| Stream | Stage | Plain floating point | Default build |"
echo "|---|---|---:|---:|"
for format in "${formats[@]}"; do
  for stage in "${stages[@]:1}"; do
    echo "| ${format_names[$format]} | ${stage_names[$stage]} | $(per_frame plain "$stage" "$format") |" \
         "$(per_frame default "$stage" "$format") |"
  done
done

echo
echo "Default build: calls into floating-point library routines (libgcc's soft-float, libm) in one pass of the programme"
echo
echo "| Stream | Stage | Calls | Per frame | Instructions inside them per frame | Most called |"
echo "|---|---|---:|---:|---:|---|"
for format in "${formats[@]}"; do
  frames=$(sed -n 's/^frames per pass: //p' "$out/counts/default-none-${format// /-}-1.stdout")
  for stage in chain transfer levelling; do
    calls=$(per_pass default "$stage" "$format" "routine calls")
    inside=$(per_pass default "$stage" "$format" "routine insns")
    echo "| ${format_names[$format]} | ${stage_names[$stage]} | $calls |" \
         "$(awk -v c="$calls" -v f="$frames" 'BEGIN { printf "%.2f", c / f }') |" \
         "$(awk -v c="$inside" -v f="$frames" 'BEGIN { printf "%.0f", c / f }') |" \
         "$(routines_called default "$stage" "$format") |"
  done
done

# A ratio of two figures, its target (at most $3) and whether it is met.
against() {
  awk -v a="$1" -v b="$2" -v most="$3" 'BEGIN { r = a / b
    printf "%.3f | ≤ %s | %s", r, most, (r <= most ? "met" : "not met") }'
}

echo
echo "Default build: the targets"
echo
echo "| Stream | Figure | Value | Target | Met |"
echo "|---|---|---:|---:|---|"
for format in "${formats[@]}"; do
  name=${format_names[$format]}
  full=$(per_frame default transfer "$format")
  budget=${budgets[$format]:-}
  if [ -n "$budget" ]; then
    verdict=$( ((full <= budget)) && echo met || echo "not met")
    echo "| $name | full chain, instructions per frame | $full | ≤ $budget | $verdict |"
  else
    s16=$(per_frame default transfer "${format% *} 16")
    echo "| $name | full chain / S16's | $(against "$full" "$s16" 1.1) |"
  fi
  for stage in transfer levelling; do
    calls=$(per_pass default "$stage" "$format" "routine calls")
    echo "| $name | floating-point library calls in one pass, ${stage_names[$stage]} | $calls | 0 |" \
         "$( ((calls == 0)) && echo met || echo "not met") |"
  done
  echo "| $name | levelling / processing chain | $(against "$(per_frame default levelling "$format")" \
       "$(per_frame default processing "$format")" 1.15) |"
done
echo
echo "insn-count took $(($(date +%s) - start)) s"
