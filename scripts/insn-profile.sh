#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Where the guest instructions of one stage go, function by function, on
# the target without floating-point hardware (armel under qemu-arm -cpu
# arm926, as scripts/insn-count.sh counts them):
#
#   bash scripts/insn-profile.sh STAGE RATE CHANNELS BITS [default|plain]
#
# STAGE is one of the counting driver's (bench/insn_count/insn_count_driver.cpp).
# Runs the programme once and twice under the profiling plugin
# (bench/insn_count/guest_symbol_profile.c) and prints each function's
# instructions per frame of the difference, the shared libraries' code
# (libgcc's soft-float routines, libm, libc) named from their symbol
# tables at the addresses qemu loads them at.  Counts repeat exactly.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
if [ $# -lt 4 ]; then
  echo "usage: insn-profile.sh STAGE RATE CHANNELS BITS [default|plain]" >&2
  exit 2
fi
stage=$1 rate=$2 channels=$3 bits=$4 build=${5:-default}
case $build in
  default) arithmetic=AUTO ;;
  plain) arithmetic=OFF ;;
  *) echo "insn-profile: the build is default or plain" >&2; exit 2 ;;
esac
ensure_packages cmake gcc g++ make pkg-config g++-arm-linux-gnueabi qemu-user \
  python3 binutils-arm-linux-gnueabi

out=$AGC_ROOT/build/insn-profile
root=$AGC_ROOT/build/armel-root
libc_root=/usr/arm-linux-gnueabi
mkdir -p "$out"
bash "$AGC_ROOT/scripts/prepare-target-root.sh" armel "$root"
cc -O2 -Wall -Wextra -shared -fPIC -o "$out/guest_symbol_profile.so" \
  "$AGC_ROOT/bench/insn_count/guest_symbol_profile.c"
cmake -S "$AGC_ROOT" -B "$out/$build" \
  -DCMAKE_TOOLCHAIN_FILE="$AGC_ROOT/cmake/toolchains/armel.cmake" \
  -DAGC_TARGET_ROOT="$root" -DAGC_BUILD_TESTS=OFF -DAGC_BUILD_BENCHMARKS=OFF \
  -DAGC_BUILD_INSN_COUNT_DRIVER=ON -DAGC_INTEGER_ARITHMETIC="$arithmetic" \
  >/dev/null
cmake --build "$out/$build" --target insn_count_driver -j "$(nproc)" >/dev/null
driver=$out/$build/bench/insn_count/insn_count_driver

# A clean environment, the same for every run, so that the libraries load
# at the same addresses as in the run that reports them.
run() {
  env -i AGC_PROFILE_OUT="$out/profile-$1" qemu-arm -L "$libc_root" \
    -cpu arm926 "${@:2}" "$driver" "$stage" "$rate" "$channels" "$bits" "$1"
}
run 1 -strace >/dev/null 2>"$out/strace"
run 1 -plugin "$out/guest_symbol_profile.so" >"$out/stdout-1" 2>/dev/null
run 2 -plugin "$out/guest_symbol_profile.so" >/dev/null 2>/dev/null

python3 - "$out" "$libc_root" <<'PYTHON' | arm-linux-gnueabi-c++filt
import bisect, collections, os, re, subprocess, sys

out, libc_root = sys.argv[1], sys.argv[2]
# Each library's base: the executable mapping of the file last opened on
# its descriptor.
opened, bases = {}, {}
for line in open(os.path.join(out, "strace")):
    match = re.search(r'openat\(AT_FDCWD,"([^"]+)".*\) = (\d+)$', line)
    if match:
        opened[match.group(2)] = match.group(1)
        continue
    match = re.search(r"mmap2\(NULL,(\d+),PROT_EXEC\|PROT_READ,[^,]+,(\d+),0\) = (0x[0-9a-f]+)", line)
    if match and match.group(2) in opened:
        bases[opened[match.group(2)]] = (int(match.group(3), 16), int(match.group(1)))
symbols, ranges = [], []
for path, (base, size) in bases.items():
    ranges.append((base, base + size))
    name = os.path.basename(path)
    listing = subprocess.run(
        ["arm-linux-gnueabi-nm", "--defined-only", "-D", libc_root + path],
        capture_output=True, text=True).stdout
    for entry in listing.split("\n"):
        fields = entry.split()
        if len(fields) == 3 and fields[1] in "TtWi":
            symbols.append((base + int(fields[0], 16), name + ":" + fields[2]))
symbols.sort()
starts = [address for address, _ in symbols]

def counts(passes):
    total = collections.Counter()
    for line in open(os.path.join(out, "profile-%d" % passes)):
        count, name = line.rstrip("\n").split("\t", 1)
        if name.startswith("@"):
            address = int(name[1:], 16)
            i = bisect.bisect_right(starts, address) - 1
            inside = any(low <= address < high for low, high in ranges)
            # Outside the libraries: the dynamic loader, which qemu maps.
            name = symbols[i][1] if i >= 0 and inside else "(dynamic loader)"
        total[name] += int(count)
    return total

frames = int(re.search(r"frames per pass: (\d+)",
                       open(os.path.join(out, "stdout-1")).read()).group(1))
once, twice = counts(1), counts(2)
per_frame = {name: (twice[name] - once[name]) / frames
             for name in set(once) | set(twice)}
print("Instructions per frame, pass 2 less pass 1 (%d frames a pass)" % frames)
print("(a library's internal routines take the name of the nearest exported one)")
for name, value in sorted(per_frame.items(), key=lambda item: -item[1]):
    if abs(value) >= 0.05:
        print("%9.1f  %s" % (value, name))
print("%9.1f  total" % sum(per_frame.values()))
PYTHON
