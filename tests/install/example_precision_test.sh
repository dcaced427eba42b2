#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Quiet 16-bit speech played through the example PCMs' layout (a plug that
# hands the gain control 32-bit samples) comes out with a steady gain,
# where the gain control fed the same 16-bit samples directly flips the
# gain between its extremes from window to window: its level history, kept
# in whole sample units, truncates towards 0 at such small amplitudes.
# The measure: of the speech windows after the first second, the share
# whose gain (output peak over input peak) is 20 dB or more below the
# median gain.
# Usage: example_precision_test.sh PLUGIN_SO AGC_SPEECH_SAMPLE EXAMPLES_DIR
set -euo pipefail
plugin=$1
make_sample=$2
examples=$(cd "$3" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/../support/own_alsa_configuration.sh"
own_alsa_configuration "$dir/alsa.conf"

# The examples as they are, with a file slave in place of the card and no
# switch (there is no card), so processing is on.
example_layout() {
  sed -e "/^\t\t\tslave.pcm {/,/^\t\t\t}/c\\
slave.pcm { type file slave.pcm null file \"$dir/$2.raw\" format raw }" \
    -e '/^\t\t\tcontrol {/,/^\t\t\t}/d' "$examples/$1"
}
{
  echo "<$dir/alsa.conf>"
  echo "pcm_type.agc_alsa_plugin.lib \"$plugin\""
  example_layout 60-agc-playback.conf playback
  cat <<CONF
pcm.plain_s16 {
	type agc_alsa_plugin
	slave.pcm { type file slave.pcm null file "$dir/plain.raw" format raw }
}
CONF
} >"$dir/asound.conf"
export ALSA_CONFIG_PATH=$dir/asound.conf

# Clean speech: a noise floor would hide the fault by keeping the
# history's entries above the smallest amplitudes.
"$make_sample" --bits 16 --rate 48000 --seconds 6 --peak -50 --noise -120 "$dir/quiet.wav"
tail -c +45 "$dir/quiet.wav" | od -An -v -td2 -w2 >"$dir/input.txt"

# dropped_share RAW_FILE BYTES_PER_SAMPLE: the share of speech windows
# whose gain is 20 dB or more below the median.
dropped_share() {
  od -An -v "-td$2" "-w$2" "$1" |
    awk -v full=$((1 << ($2 * 8 - 1))) -v inputs="$dir/input.txt" '
      function magnitude(v) { return v < 0 ? -v : v }
      BEGIN {
        while ((getline line < inputs) > 0) {
          v = magnitude(line + 0) / 32768; w = int(n / 480); n++
          if (v > in_peak[w]) in_peak[w] = v
          if (v > loudest) loudest = v
        }
      }
      { v = magnitude($1 + 0) / full; w = int(m / 480); m++
        if (v > out_peak[w]) out_peak[w] = v }
      END {
        for (w = 100; w < n / 480; w++) {
          if (in_peak[w] < loudest / 10) continue
          print (out_peak[w] > 0 ? 20 * log(out_peak[w] / in_peak[w]) / log(10) : -200)
        }
      }' | sort -g |
    awk '{ gain[++count] = $1 }
      END {
        median = gain[int((count + 1) / 2)]
        for (i = 1; i <= count; i++) if (gain[i] <= median - 20) dropped++
        printf "%.3f\n", (count > 0 ? dropped / count : 1)
      }'
}
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

failed=0
aplay -q -D plain_s16 "$dir/quiet.wav"
plain=$(dropped_share "$dir/plain.raw" 2)
if below "$plain" 0.2; then
  echo "FAIL the plain 16-bit chain: $plain of the windows dropped; the measure no longer sees the fault"
  failed=1
else
  echo "ok   the plain 16-bit chain: $plain of the speech windows 20 dB below the usual gain"
fi
# The capture example shares the layout and the levelling.
aplay -q -D agc_playback "$dir/quiet.wav"
share=$(dropped_share "$dir/playback.raw" 4)
if below "$share" 0.02; then
  echo "ok   the playback example's layout: $share of the speech windows 20 dB below the usual gain"
else
  echo "FAIL the playback example's layout: $share of the speech windows 20 dB below the usual gain"
  failed=1
fi
exit "$failed"
