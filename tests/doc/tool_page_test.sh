#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# agc_process(1) describes every option the tool's --help lists, and names
# the version the tool prints.
# Usage: tool_page_test.sh AGC_PROCESS MANUAL_PAGE
set -euo pipefail
tool=$1
page=$2
missing=0
for option in $("$tool" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  if ! grep -qF -- "${option//-/\\-}" "$page"; then
    echo "FAIL: agc_process(1) does not describe $option"
    missing=1
  fi
done
version=$("$tool" --version)
grep -qF "agc_alsa_plugin ${version#agc_process }" "$page" || {
  echo "FAIL: agc_process(1) does not name version ${version#agc_process }"
  missing=1
}
[ "$missing" -eq 0 ] && echo "ok   agc_process(1) describes every option of --help"
exit "$missing"
