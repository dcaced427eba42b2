#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Rewrites the committed expected outputs (tests/digest/expected) from the
# host build: the stream digest, and the hash of the offline tool's output
# for the speech sample.  Every build compares its outputs with these files,
# so run this only for a change meant to alter the output, and review the
# diff it leaves (git diff tests/digest/expected) with that change.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ensure_build_packages
host=$AGC_ROOT/build/host
expected=$AGC_ROOT/tests/digest/expected
configure_preset host
cmake --build "$host" -j "$(nproc)" \
  --target agc_stream_digest agc_process agc_speech_sample

{
  echo "# SPDX-License-Identifier: BSD-3-Clause"
  echo "# agc_stream_digest's output, written by scripts/bless-digests.sh."
  "$host/tests/digest/agc_stream_digest"
} >"$expected/stream_digest.txt"

# The tool's output is made by the tests that check it, so the sample and
# the tool's arguments are those of tests/digest/CMakeLists.txt alone.
ctest --test-dir "$host" -R '^agc_process_(sample|runs)$' >/dev/null
{
  echo "# SPDX-License-Identifier: BSD-3-Clause"
  echo "# SHA-256 of agc_process's output for the speech sample of"
  echo "# tests/digest/CMakeLists.txt, written by scripts/bless-digests.sh."
  sha256sum "$host/tests/digest/processed.raw" | cut -d ' ' -f 1
} >"$expected/agc_process_output.sha256"

git -C "$AGC_ROOT" diff --stat -- tests/digest/expected
