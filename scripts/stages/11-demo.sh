# SPDX-License-Identifier: BSD-3-Clause
# The README's first command, end to end, so that it stays true: its own
# build, aplay through the plugin into a file slave, the offline tool on the
# same sample and the byte comparison of the two outputs.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
bash "$AGC_ROOT/scripts/demo.sh" >"$log" 2>&1 || status=$?
cat "$log"
verdict=$(grep '^plugin output and offline output are identical' "$log" || true)
if [ "$status" -ne 0 ] || [ -z "$verdict" ]; then
  record_result demo 1 "scripts/demo.sh failed (status $status)"
  exit 1
fi
record_result demo 0 "$verdict"
