# SPDX-License-Identifier: BSD-3-Clause
# libFuzzer targets (tests/fuzz), built with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer, each run for a bounded time from its
# committed seed corpus (and its dictionary, tests/fuzz/<target>.dict, if
# it has one).  New inputs go to a scratch folder, so the tree
# stays clean; a failing input is kept in build/fuzz/findings.
# AGC_FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
ensure_packages clang libclang-rt-14-dev
build=$AGC_ROOT/build/fuzz
build_preset fuzz

seconds=${AGC_FUZZ_SECONDS:-60}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The targets run side by side, one process each.
while read -r name path; do
  mkdir -p "$scratch/$name/corpus"
  dictionary=()
  if [ -f "$AGC_ROOT/tests/fuzz/$name.dict" ]; then
    dictionary=(-dict="$AGC_ROOT/tests/fuzz/$name.dict")
  fi
  (
    cd "$scratch/$name"
    set +e
    "$path" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "${dictionary[@]}" \
      corpus "$AGC_ROOT/tests/fuzz/corpus/$name" >log 2>&1
    echo $? >status
  ) &
done <"$build/fuzz_targets.txt"
wait

failed=0
while read -r name path; do
  status=$(cat "$scratch/$name/status")
  executions=$(awk '/stat::number_of_executed_units/ {print $2}' \
    "$scratch/$name/log")
  if [ "$status" -ne 0 ]; then
    failed=1
    tail -n 60 "$scratch/$name/log"
    mkdir -p "$build/findings/$name"
    cp "$scratch/$name"/crash-* "$scratch/$name"/leak-* \
      "$scratch/$name"/timeout-* "$scratch/$name"/oom-* \
      "$build/findings/$name/" 2>/dev/null || true
  fi
  record_result fuzz "$status" \
    "$name: ${executions:-0} executions in $seconds s"
done <"$build/fuzz_targets.txt"
exit "$failed"
