# SPDX-License-Identifier: BSD-3-Clause
# Helpers shared by the README's commands and the test stages.

# Installs the Debian packages among "$@" that are missing (root: apt-get;
# otherwise it names what to install and fails).
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (install them as root)" >&2
    return 1
  fi
  if [ -z "${AGC_APT_UPDATED:-}" ]; then
    apt-get update -qq
    export AGC_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# The packages every build of the project needs.
ensure_build_packages() {
  ensure_packages cmake g++ make pkg-config libasound2-dev libgtest-dev \
    libgmock-dev libbenchmark-dev libsndfile1-dev libcli11-dev
}

# What the demonstration and the tests that compare the plugin with the
# offline tool run besides the build: ALSA's clients and gnuplot.
ensure_demo_packages() {
  ensure_packages alsa-utils gnuplot-nox
}

# Configures and builds the project in build dir $1 with extra cmake args.
build_project() {
  local dir=$1
  shift
  cmake -S "$AGC_ROOT" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

# Configures preset $1 of CMakePresets.json, in build/$1, with extra cmake
# args.
configure_preset() {
  local preset=$1
  shift
  (cd "$AGC_ROOT" && cmake --preset "$preset" "$@" >/dev/null)
}

# Configures preset $1 with extra cmake args and builds all of it.
build_preset() {
  configure_preset "$@"
  cmake --build "$AGC_ROOT/build/$1" -j "$(nproc)"
}

# Builds the build machine's agc_speech_sample in the host stage's folder
# and prints its path.  A cross build is handed it (-DAGC_SPEECH_SAMPLE):
# its offline tool test needs the sample the committed expected output was
# made from (tests/digest).
host_speech_sample() {
  configure_preset host
  cmake --build "$AGC_ROOT/build/host" -j "$(nproc)" --target agc_speech_sample >&2
  echo "$AGC_ROOT/build/host/tools/speech_sample/agc_speech_sample"
}

# What the build machine adds to alsa-lib's configuration (conf.d, its
# asound.conf) may name plugins built for its own architecture, which a
# target's alsa-lib cannot load: a hook of the pulse plugin makes every PCM
# open fail there.  The targets' tests read alsa-lib's own configuration
# without those additions.
use_target_alsa_configuration() {
  local target_alsa_conf=$AGC_ROOT/build/target-alsa.conf
  sed '/^@hooks \[/,/^\]/d' /usr/share/alsa/alsa.conf >"$target_alsa_conf"
  export ALSA_CONFIG_PATH=$target_alsa_conf
}

# Runs ctest in build dir $2 and records the result of stage $1 in the
# summary file; extra args go to ctest.
run_ctest() {
  local stage=$1 dir=$2 log status
  shift 2
  log=$(mktemp)
  set +e
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  record_result "$stage" "$status" \
    "$(grep -E 'tests passed|No tests were found' "$log" | tail -n 1)"
  rm -f "$log"
  return "$status"
}

# Appends "stage: status: text" to the summary the test runner prints.
record_result() {
  local verdict=passed
  [ "$2" -eq 0 ] || verdict=FAILED
  echo "$1: $verdict: $3" >>"${AGC_SUMMARY_FILE:-/dev/null}"
}

AGC_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export AGC_ROOT

# Writes to file $2 the floating-point routines of the target's libraries
# under $1 (a cross toolchain's root such as /usr/arm-linux-gnueabi) for
# bench/insn_count/guest_insn_counter.c, one "LIBRARY OFFSET SIZE NAME" a
# line: libgcc's soft-float routines (not its integer division and the
# like) and every function of libm.  Aliases at one address are kept once:
# an __aeabi_ name before libgcc's older one, libm's shortest name.
write_float_routines() {
  local root=$1 file=$2 library path
  : >"$file"
  for library in libgcc_s.so.1 libm.so.6; do
    path=$(readlink -f "$root/lib/$library")
    "${root##*/}-nm" -DS --defined-only "$path" |
      awk -v library="${path##*/}" '
        $(NF - 1) ~ /^[TW]$/ {
          name = $NF; sub(/@.*/, "", name)
          size = NF == 4 ? $2 : "4"
          if (library ~ /^libgcc/ &&
              name !~ /^__aeabi_(f|d|cf|cd|i2|ui2|l2|ul2)/ &&
              name !~ /^__[a-z]*[sd]f[0-9]?$/ && name !~ /^__fix(uns)?[sd]f/ &&
              name !~ /^__(mul|div)[sd]c3$/) next
          if ($1 in seen && (seen[$1] ~ /^__aeabi_/ ||
              (library !~ /^libgcc/ && length(seen[$1]) <= length(name)))) next
          seen[$1] = name; sizes[$1] = size
        }
        END { for (a in seen) print library, a, sizes[a], seen[a] }' >>"$file"
  done
}
