#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The offline tool's output equals, byte for byte, what the built plugin
# writes when aplay plays the same file through it into ALSA's file plugin,
# for 16-bit, 24-bit (S24_3LE, as a 24-bit WAV plays) and 32-bit samples,
# several rates (on and off the filter's table), channel counts and period
# sizes (some not a multiple of the analysis window), and for the tool's
# default period against aplay's default; with AGC parameters, the
# speech-aware levelling's among them, the plugin's PCM block holds the
# lines the tool printed for them (--pcm-keys).
# Usage: plugin_matches_tool_test.sh AGC_PROCESS AGC_SPEECH_SAMPLE PLUGIN_SO
set -euo pipefail
tool=$1
make_sample=$2
plugin=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/../support/own_alsa_configuration.sh"
own_alsa_configuration "$dir/alsa.conf"

failed=0
# bits rate channels seconds period (-: both programs' default) options
while read -r bits rate channels seconds period options; do
  [ "$period" != - ] || period=
  format=S${bits}_LE
  [ "$bits" != 24 ] || format=S24_3LE
  name="$format ${rate} Hz ${channels} ch period ${period:-default}${options:+ $options}"
  "$make_sample" --bits "$bits" --rate "$rate" --channels "$channels" \
    --seconds "$seconds" --peak -30 "$dir/in.wav"
  aplay_period=()
  tool_period=()
  if [ -n "$period" ]; then
    aplay_period=(--period-size="$period" --buffer-size=$((4 * period)))
    tool_period=(--period "$period")
  fi
  # shellcheck disable=SC2086 # the options are words
  keys=$("$tool" -q --pcm-keys "${tool_period[@]}" $options "$dir/in.wav" "$dir/tool.raw")
  cat >"$dir/asound.conf" <<CONF
<$dir/alsa.conf>
pcm_type.agc_alsa_plugin.lib "$plugin"
pcm.agc_test {
	type agc_alsa_plugin
$keys
	slave.pcm { type file slave.pcm null file "$dir/plugin.raw" format raw }
}
CONF
  rm -f "$dir/plugin.raw"
  ALSA_CONFIG_PATH=$dir/asound.conf aplay -q -D agc_test "${aplay_period[@]}" "$dir/in.wav"
  if cmp -s "$dir/plugin.raw" "$dir/tool.raw"; then
    echo "ok   $name: $(stat -c %s "$dir/tool.raw") bytes identical"
  else
    echo "FAIL $name: $(cmp "$dir/plugin.raw" "$dir/tool.raw" 2>&1 | head -n 1)"
    failed=1
  fi
done <<'CASES'
16 48000 1 2 -
32 48000 2 2 4800
16 44100 2 2 1050
32 16000 1 3 1000
16 8000 3 2 250
32 32000 1 2 640
16 48000 2 2 960 --threshold -45 --max-gain 30
32 16000 1 3 1000 --target-level -18 --above-target-time 0.7 --below-target-time 0.13 --dynamic-range 6
16 44100 1 3 441 --below-threshold-time 0.33 --clip-level -3 --threshold -50
32 48000 2 3 1000 --loudness-target -23 --max-gain 9
16 16000 1 3 96 --speech-margin 6 --rest-gain -6 --rest-time 0.5 --loudness-time 1.5
16 22050 2 2 1050
32 96000 1 1 -
24 48000 2 2 960
24 22050 1 2 1050 --target-level -18
CASES
exit "$failed"
