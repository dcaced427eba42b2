#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The example PCMs in the device lists: each with its description, the
# playback one only in aplay -L, the capture one only in arecord -L.
# Usage: example_hints_test.sh EXAMPLES_DIR
set -uo pipefail
examples=$(cd "$1" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/../support/own_alsa_configuration.sh"
own_alsa_configuration "$dir/alsa.conf" || exit 1
cat >"$dir/asound.conf" <<CONF
<$dir/alsa.conf>
<$examples/60-agc-playback.conf>
<$examples/60-agc-capture.conf>
CONF
export ALSA_CONFIG_PATH=$dir/asound.conf

failed=0
# listed LISTER NAME: the description lister gives for NAME ("" if absent).
listed() {
  "$1" -L 2>/dev/null | awk -v name="$2" '
    found { sub(/^ +/, ""); print; exit }
    $0 == name { found = 1 }'
}
while read -r lister name description; do
  got=$(listed "$lister" "$name")
  if [ "$got" = "$description" ]; then
    echo "ok   $lister -L: $name ${description:-absent}"
  else
    echo "FAIL $lister -L: $name: \"$got\", expected \"$description\""
    failed=1
  fi
done <<'CASES'
aplay agc_playback Playback with automatic gain control (card 0)
arecord agc_capture Capture with automatic gain control (card 0)
aplay agc_capture
arecord agc_playback
CASES
exit "$failed"
