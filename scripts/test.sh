#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs the whole test suite on a Debian 12 machine: installs what it needs,
# then runs every stage in scripts/stages in order and prints a summary.
# Stages can be picked by name: scripts/test.sh host sanitize
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$AGC_ROOT"

AGC_SUMMARY_FILE=$(mktemp)
export AGC_SUMMARY_FILE
trap 'rm -f "$AGC_SUMMARY_FILE"' EXIT

failed=0
for stage in scripts/stages/*.sh; do
  name=$(basename "$stage" .sh)
  name=${name#*-}
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then
    continue
  fi
  echo "=== stage $name"
  start=$(date +%s)
  if ! bash "$stage"; then
    failed=1
    grep -q "^$name:" "$AGC_SUMMARY_FILE" || record_result "$name" 1 "stage failed"
  fi
  echo "=== stage $name took $(($(date +%s) - start)) s"
done

echo
echo "Test summary:"
sed 's/^/  /' "$AGC_SUMMARY_FILE"
if [ "$failed" -ne 0 ]; then
  echo "TESTS FAILED"
  exit 1
fi
echo "ALL TESTS PASSED"
