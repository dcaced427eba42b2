#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The filter benchmark times the filter, not its silence shortcut: after
# many passes the output of the last one is still the test signal's level
# (a period filtered in place pass after pass decays to silence).
# Usage: filter_bench_input_test.sh FILTER_BENCH
set -euo pipefail
report=$("$1" --benchmark_min_time=0.05 --benchmark_format=json)
peaks=$(grep -o '"output_peak": [0-9.e+]*' <<<"$report" | awk '{print $2}')
[ -n "$peaks" ] || { echo "no output_peak counter in the report"; exit 1; }
failed=0
while read -r peak; do
  if awk -v p="$peak" 'BEGIN { exit !(p < 1000) }'; then
    echo "last pass's output peak $peak: the benchmark filtered a decayed signal"
    failed=1
  fi
done <<<"$peaks"
exit "$failed"
