#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Every tracked shell script passes shellcheck, with the settings of the
# source tree's .shellcheckrc.  Skipped (77) where shellcheck or the git
# checkout is missing; the host stage installs shellcheck.
set -euo pipefail
cd "${1:?usage: shellcheck_test.sh SOURCE_DIR}"
command -v shellcheck >/dev/null || { echo "shellcheck is not installed"; exit 77; }
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
  echo "not a git checkout: nothing to check"; exit 77; }
scripts=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  case $file in
    *.sh) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -qE '^#!.*\b(ba)?sh\b' && scripts+=("$file") ;;
  esac
done < <(git ls-files -z --cached --others --exclude-standard)
shellcheck -x "${scripts[@]}"
echo "${#scripts[@]} scripts pass shellcheck"
