#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# agc_alsa_plugin(7), written from the plain-text reference, renders
# without warnings and says everything the reference says: every word of
# the text, in order (the page adds its own headings around them).
# Usage: reference_page_test.sh REFERENCE_TXT MANUAL_PAGE
set -euo pipefail
text=$1
page=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# One line per output line, so nothing is hyphenated.
groff -man -Tascii -ww -rLL=4000n -P-cbou "$page" >"$dir/page.txt" 2>"$dir/warnings"
if [ -s "$dir/warnings" ]; then
  echo "FAIL: groff warns about the page:"
  cat "$dir/warnings"
  exit 1
fi
words() { tr -s ' \t' '\n' | sed 's/,$//' | grep -v '^$' || true; }
# The text without its licence line, underlines and entry dashes.
tail -n +2 "$text" | grep -Ev '^(=+|-+)$' | sed 's/^- //' | words >"$dir/text_words"
words <"$dir/page.txt" >"$dir/page_words"
awk 'NR == FNR { page[++n] = tolower($0); next }
  { want = tolower($0)
    while (i < n && page[++i] != want) {}
    if (page[i] != want) { print "FAIL: the page lacks \"" $0 "\" (word " FNR " of the text) or has it out of order"; exit 1 }
  }' "$dir/page_words" "$dir/text_words"
echo "ok   the page renders without warnings and holds the reference's $(wc -l <"$dir/text_words") words in order"
