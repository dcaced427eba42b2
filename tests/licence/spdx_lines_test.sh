#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Every tracked source, header, script and build file names its licence in
# its first lines (after a shebang).  Prose, data that cannot hold a comment
# (JSON, pictures, fuzzing seeds) and the licence itself are left out.
set -euo pipefail
cd "${1:?usage: spdx_lines_test.sh SOURCE_DIR}"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
  echo "not a git checkout: nothing to check"; exit 0; }
missing=0
while IFS= read -r -d '' file; do
  case $file in
    LICENSE | *.md | *.json | *.png | */corpus/*) continue ;;
  esac
  [ -f "$file" ] || continue
  if ! head -n 2 "$file" | grep -q 'SPDX-License-Identifier: BSD-3-Clause'; then
    echo "no SPDX line: $file"
    missing=1
  fi
done < <(git ls-files -z --cached --others --exclude-standard)
exit "$missing"
