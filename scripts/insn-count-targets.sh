#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Counts the guest instructions per frame of the filter, the gain control
# and the full chain on every device target, each under its qemu-user
# emulator with the project's counting plugin, beside speexdsp's AGC and
# webrtc's gain control (adaptive and fixed digital) built from Debian's
# packages for the same target and run by a driver of the same kind on the
# same programme.  Each target is counted with its default build and with
# the other arithmetic (the integer routines where the default is plain
# floating point, plain floating point where it is the integer routines),
# so that the count shows which pays.  Prints one table, with the share of
# one core that a 48 kHz stereo stream needs at a stated clock.  Counts
# repeat exactly from run to run; instructions are not cycles.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ensure_packages cmake gcc g++ make pkg-config qemu-user \
  g++-arm-linux-gnueabi g++-arm-linux-gnueabihf g++-aarch64-linux-gnu \
  g++-riscv64-linux-gnu g++-mipsel-linux-gnu
start=$(date +%s)

out=$AGC_ROOT/build/insn-count-targets
mkdir -p "$out/counts"
cc -O2 -Wall -Wextra -shared -fPIC -o "$out/guest_insn_counter.so" \
  "$AGC_ROOT/bench/insn_count/guest_insn_counter.c"

# Target: toolchain, Debian architecture, emulator, emulated CPU, and the
# core and clock that the share of one core is stated for.
targets=(armel armhf arm64 riscv64 mipsel)
declare -A arch=([armel]=armel [armhf]=armhf [arm64]=arm64 [riscv64]=riscv64
  [mipsel]=mipsel)
declare -A emulator=([armel]=qemu-arm [armhf]=qemu-arm [arm64]=qemu-aarch64
  [riscv64]=qemu-riscv64 [mipsel]=qemu-mipsel)
declare -A cpu=([armel]=arm926 [armhf]=cortex-a7 [arm64]=cortex-a53
  [riscv64]=rv64 [mipsel]=24Kf)
declare -A core=([armel]="ARM926EJ-S" [armhf]="Cortex-A7" [arm64]="Cortex-A53"
  [riscv64]="RV64GC core" [mipsel]="MIPS 24Kf")
declare -A mhz=([armel]=400 [armhf]=1000 [arm64]=1200 [riscv64]=1000
  [mipsel]=600)
# Where the emulator finds the dynamic loader and C library: the cross
# compiler's, or the root's own for the port from the next release.
declare -A libc_root=([armel]=/usr/arm-linux-gnueabi
  [armhf]=/usr/arm-linux-gnueabihf [arm64]=/usr/aarch64-linux-gnu
  [riscv64]=$out/riscv64-root [mipsel]=/usr/mipsel-linux-gnu)
declare -A multiarch=([armel]=arm-linux-gnueabi [armhf]=arm-linux-gnueabihf
  [arm64]=aarch64-linux-gnu [riscv64]=riscv64-linux-gnu
  [mipsel]=mipsel-linux-gnu)
# The peers' development packages; the next release ships webrtc audio
# processing 1.x, whose interface the webrtc driver does not use.
declare -A peers=([armel]="libspeexdsp-dev libwebrtc-audio-processing-dev"
  [armhf]="libspeexdsp-dev libwebrtc-audio-processing-dev"
  [arm64]="libspeexdsp-dev libwebrtc-audio-processing-dev"
  [riscv64]="libspeexdsp-dev"
  [mipsel]="libspeexdsp-dev libwebrtc-audio-processing-dev")
peer_packages() {
  local package
  for package in ${peers[$1]}; do
    case $package in
      libspeexdsp-dev) echo libspeexdsp1 libspeexdsp-dev ;;
      libwebrtc-audio-processing-dev)
        echo libwebrtc-audio-processing1 libwebrtc-audio-processing-dev ;;
    esac
  done
}

for target in "${targets[@]}"; do
  root=$out/$target-root
  # shellcheck disable=SC2046
  bash "$AGC_ROOT/scripts/prepare-target-root.sh" "${arch[$target]}" "$root" \
    $(peer_packages "$target")
  # The peers' driver goes with the first build; it has no arithmetic of
  # the plugin's.
  peer_driver=ON
  for arithmetic in OFF ON; do
    dir=$out/$target-$arithmetic
    cmake -S "$AGC_ROOT" -B "$dir" \
      -DCMAKE_TOOLCHAIN_FILE="$AGC_ROOT/cmake/toolchains/$target.cmake" \
      -DAGC_TARGET_ROOT="$root" -DAGC_BUILD_TESTS=OFF \
      -DAGC_BUILD_BENCHMARKS=OFF -DAGC_BUILD_INSN_COUNT_DRIVER=ON \
      -DAGC_BUILD_PEER_COUNT_DRIVER="$peer_driver" \
      -DAGC_INTEGER_ARITHMETIC="$arithmetic" >"$dir.configure.log"
    drivers=(insn_count_driver)
    [ "$peer_driver" = ON ] && drivers+=(peer_count_driver)
    cmake --build "$dir" --target "${drivers[@]}" -j "$(nproc)" >/dev/null
    peer_driver=OFF
  done
  # What AUTO picks for the target, as its build reports it.
  default=$(cmake -S "$AGC_ROOT" -B "$out/$target-default" \
      -DCMAKE_TOOLCHAIN_FILE="$AGC_ROOT/cmake/toolchains/$target.cmake" \
      -DAGC_TARGET_ROOT="$root" -DAGC_BUILD_TESTS=OFF \
      -DAGC_BUILD_BENCHMARKS=OFF -DAGC_BUILD_INSN_COUNT_DRIVER=OFF |
    sed -n 's/.*Integer routines in place of floating-point operations: //p')
  echo "$default" >"$out/$target-default.integer"
done

# One count: target build driver stage rate channels bits passes.  A clean
# environment, since the environment is part of what the guest executes at
# start-up.
count() {
  local target=$1 build=$2 driver=$3 stage=$4
  shift 4
  local file
  file=$out/counts/$target-$build-$driver-${stage// /_}-$(IFS=-; echo "$*")
  local args=("$@")
  # The peers' driver takes no sample width: 16-bit samples only.
  [ "$driver" = peer_count_driver ] && args=("$1" "$2" "$4")
  env -i "${emulator[$target]}" -L "${libc_root[$target]}" \
    -cpu "${cpu[$target]}" -E "LD_LIBRARY_PATH=$out/$target-root/usr/lib/${multiarch[$target]}" \
    -plugin "$out/guest_insn_counter.so" \
    "$out/$target-$build/bench/insn_count/$driver" "$stage" "${args[@]}" \
    >"$file.stdout" 2>"$file.stderr"
  sed -n 's/^insns: //p' "$file.stderr" >"$file"
}

formats=("16000 1 16" "48000 2 16")
peer_names=("speexdsp AGC" "webrtc AGC adaptive digital" "webrtc AGC fixed digital")
for target in "${targets[@]}"; do
  for format in "${formats[@]}"; do
    for passes in 1 2; do
      for stage in none filter agc chain; do
        echo "$target|OFF|insn_count_driver|$stage|$format $passes"
      done
      # Of the other arithmetic the full chain only.
      for stage in none chain; do
        echo "$target|ON|insn_count_driver|$stage|$format $passes"
      done
      echo "$target|OFF|peer_count_driver|none|$format $passes"
      for peer in "${peer_names[@]}"; do
        [[ $peer == webrtc* && ${peers[$target]} != *webrtc* ]] && continue
        echo "$target|OFF|peer_count_driver|$peer|$format $passes"
      done
    done
  done
done >"$out/jobs"
export -f count
export out
export_map() { declare -p "$@" | sed 's/^declare -A/declare -gA/'; }
maps=$(export_map emulator libc_root cpu multiarch)
export maps
# The job's shell expands its own words; $format splits into the stream's.
# shellcheck disable=SC2016
xargs -P "$(nproc)" -d '\n' -n 1 bash -c 'eval "$maps"
  IFS="|" read -r target build driver stage format <<<"$1"
  count "$target" "$build" "$driver" "$stage" $format' count <"$out/jobs"

# Instructions per frame of one stage: the second pass minus the first, less
# the same difference of the driver's stage that only copies the periods.
per_frame() {
  local target=$1 build=$2 driver=$3 stage=${4// /_} format=${5// /-}
  local base=$out/counts/$target-$build-$driver
  [ -s "$base-$stage-$format-2" ] || { echo "–"; return; }
  local frames
  frames=$(sed -n 's/^frames per pass: //p' "$base-$stage-$format-1.stdout")
  awk -v s1="$(cat "$base-$stage-$format-1")" -v s2="$(cat "$base-$stage-$format-2")" \
      -v n1="$(cat "$base-none-$format-1")" -v n2="$(cat "$base-none-$format-2")" \
      -v frames="$frames" 'BEGIN { printf "%.0f", ((s2 - s1) - (n2 - n1)) / frames }'
}

# The two arithmetics of a target must agree on every output bit.
for target in "${targets[@]}"; do
  for format in "${formats[@]}"; do
    for stage in none chain; do
      for passes in 1 2; do
        name=$stage-${format// /-}-$passes
        if ! cmp -s "$out/counts/$target-OFF-insn_count_driver-$name.stdout" \
            "$out/counts/$target-ON-insn_count_driver-$name.stdout"; then
          echo "insn-count: $target's builds differ for $stage ${format// /-} $passes" >&2
          exit 1
        fi
      done
    done
  done
done

# The default build's rows come from the build that AUTO picks.
default_build() { [ "$(cat "$out/$1-default.integer")" = 1 ] && echo ON || echo OFF; }
other_build() { [ "$(default_build "$1")" = ON ] && echo OFF || echo ON; }

declare -A format_names=(["16000 1 16"]="16 kHz mono S16" ["48000 2 16"]="48 kHz stereo S16")
row() {
  local label=$1 which=$2 stage=$3 format=$4 target build driver cells=""
  for target in "${targets[@]}"; do
    driver=insn_count_driver
    case $which in
      plain) build=OFF ;;
      default) build=$(default_build "$target") ;;
      other) build=$(other_build "$target") ;;
      peer) build=OFF driver=peer_count_driver ;;
    esac
    cells+=" $(per_frame "$target" "$build" "$driver" "$stage" "$format") |"
  done
  echo "| ${format_names[$format]} | $label |$cells"
}
share() {
  local label=$1 which=$2 stage=$3 target build driver cells="" n
  for target in "${targets[@]}"; do
    build=OFF driver=peer_count_driver
    [ "$which" = default ] && build=$(default_build "$target") driver=insn_count_driver
    n=$(per_frame "$target" "$build" "$driver" "$stage" "48000 2 16")
    if [ "$n" = "–" ]; then
      cells+=" – |"
    else
      cells+=" $(awk -v n="$n" -v mhz="${mhz[$target]}" \
        'BEGIN { printf "%.1f %%", 100 * n * 48000 / (mhz * 1e6) }') |"
    fi
  done
  echo "| 48 kHz stereo S16, share of one core | $label |$cells"
}

header="| Stream | Stage |"
rule="|---|---|"
for target in "${targets[@]}"; do
  header+=" $target (qemu -cpu ${cpu[$target]}) |"
  rule+="---:|"
done
echo
echo "Guest instructions per frame, counted under qemu-user"
echo
echo "$header"
echo "$rule"
for format in "${formats[@]}"; do
  row "filter, plain floating point" plain filter "$format"
  row "gain control, plain floating point" plain agc "$format"
  row "full chain, default build" default chain "$format"
  row "full chain, the other arithmetic" other chain "$format"
  for peer in "${peer_names[@]}"; do
    row "$peer" peer "$peer" "$format"
  done
done
share "plugin full chain" default chain
for peer in "${peer_names[@]}"; do
  share "$peer" peer "$peer"
done
echo
echo "Default build: the integer routines on armel (no floating-point hardware),"
echo "plain floating point elsewhere; the other arithmetic is the other one of"
echo "the two, bit for bit the same output.  Share of one core: instructions per"
echo "second at one instruction per cycle, for$(for t in "${targets[@]}"; do
  printf ' %s,' "$t a ${core[$t]} at ${mhz[$t]} MHz"; done | sed 's/,$//')."
echo "Instructions are not cycles: caches, pipeline stalls and the cost of each"
echo "floating-point instruction differ by core."
echo
echo "insn-count-targets took $(($(date +%s) - start)) s"
