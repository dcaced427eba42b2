#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# What the offline tool does with each kind of output path: a file is
# replaced whole, keeping its permission bits; a symbolic link leads to the
# file written, and stays a link; a FIFO and a character device are written
# into and stay what they are; - is standard output, and standard input as
# the input; a block device is refused untouched.  Every output holds the
# same bytes as a plain run into a new file, and no scratch file is left.
# Usage: output_paths_test.sh AGC_PROCESS AGC_SPEECH_SAMPLE
# The checks are texts that check evaluates, so they are single-quoted and
# its helper (same) runs only from them.
# shellcheck disable=SC2016,SC2317
set -euo pipefail
tool=$1
make_sample=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export TMPDIR=$dir/tmp
mkdir "$TMPDIR" "$dir/sub"
# A tool that took - for a file name would leave it here.
cd "$dir"

"$make_sample" --seconds 1 --rate 16000 "$dir/in.wav" >/dev/null
"$make_sample" --seconds 1 --rate 16000 --bits 32 --peak -20 "$dir/other.wav" >/dev/null
"$tool" -q "$dir/in.wav" "$dir/expected.wav"
# A FLAC file, which cannot be read from a pipe directly.
"$tool" -q "$dir/in.wav" "$dir/in.flac"
"$tool" -q "$dir/in.flac" "$dir/expected-from-flac.wav"

# From here a run that fails shows in the check that follows it.
set +e
failed=0
check() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
same() { cmp -s "$1" "$dir/expected.wav"; }

"$tool" -q "$dir/other.wav" "$dir/old.wav"
chmod 640 "$dir/old.wav"
"$tool" -q "$dir/in.wav" "$dir/old.wav"
check "a file is replaced, its permission bits kept" \
  'same "$dir/old.wav" && [ "$(stat -c %a "$dir/old.wav")" = 640 ]'

"$tool" -q "$dir/other.wav" "$dir/sub/target.wav"
ln -s sub/target.wav "$dir/link.wav"
"$tool" -q "$dir/in.wav" "$dir/link.wav"
check "a symbolic link's file is replaced, the link stays" \
  '[ -L "$dir/link.wav" ] && same "$dir/sub/target.wav"'

ln -s "$dir/sub/new.wav" "$dir/dangling.wav"
ln -s dangling.wav "$dir/chain.wav"
"$tool" -q "$dir/in.wav" "$dir/chain.wav"
check "a chain of links to no file yet makes the file" \
  '[ -L "$dir/chain.wav" ] && [ -L "$dir/dangling.wav" ] && same "$dir/sub/new.wav"'

mkfifo "$dir/fifo"
timeout 20 cat "$dir/fifo" >"$dir/from-fifo" &
reader=$!
timeout 20 "$tool" -q "$dir/in.wav" "$dir/fifo"
wait "$reader"
check "a FIFO gets the whole file and stays a FIFO" \
  '[ -p "$dir/fifo" ] && same "$dir/from-fifo"'

# As root a device node of the same kind as /dev/null, so that a tool that
# replaced it could not harm the machine's own; otherwise /dev/null itself,
# which only root could replace.
null=/dev/null
if [ "$(id -u)" -eq 0 ] && mknod "$dir/null" c 1 3 2>/dev/null; then
  null=$dir/null
fi
"$tool" -q "$dir/in.wav" "$null"
check "a character device is written into and stays a device ($null)" \
  '[ -c "$null" ] && [ ! -e "$null.partial" ]'

"$tool" -q "$dir/in.wav" - >"$dir/stdout.wav"
check "- writes the file to standard output" 'same "$dir/stdout.wav"'
"$tool" "$dir/in.wav" - 2>"$dir/reports" | cat >"$dir/piped.wav"
check "- through a pipe: the whole file, a WAV header with its length" \
  'same "$dir/piped.wav"'
check "- sends the level summary to standard error" \
  'grep -q "^output peak" "$dir/reports"'
# Where no file named - could be read in its place.
mkdir "$dir/empty"
cd "$dir/empty"
"$tool" -q - "$dir/from-stdin.wav" <"$dir/in.wav"
check "- reads standard input" 'same "$dir/from-stdin.wav"'
# shellcheck disable=SC2002 # the pipe is the point
cat "$dir/in.flac" | "$tool" -q - "$dir/from-pipe.wav"
check "- reads a FLAC file from a pipe" \
  'cmp -s "$dir/from-pipe.wav" "$dir/expected-from-flac.wav"'
# shellcheck disable=SC2002
cat "$dir/in.wav" | "$tool" -q - - | cat >"$dir/through.wav"
check "- in and - out" 'same "$dir/through.wav"'

if [ "$(id -u)" -eq 0 ] && mknod "$dir/block" b 240 0 2>/dev/null; then
  message=$("$tool" -q "$dir/in.wav" "$dir/block" 2>&1)
  status=$?
  check "a block device is refused and left alone: $message" \
    '[ "$status" -ne 0 ] && [ -b "$dir/block" ] && grep -q "is a block device" <<<"$message"'
fi

# A failed run opens no FIFO (it would wait for a reader) and writes nothing.
timeout 20 "$tool" -q "$dir/missing.wav" "$dir/fifo" 2>/dev/null
status=$?
check "a failed run leaves a FIFO unopened (status $status)" \
  '[ "$status" -ne 0 ] && [ "$status" -ne 124 ]'

check "no scratch file is left" \
  '[ -z "$(ls -A "$TMPDIR")" ] && [ -z "$(ls -A "$dir/empty")" ] &&
   ! ls "$dir"/*.partial "$dir"/sub/*.partial 2>/dev/null'
exit "$failed"
