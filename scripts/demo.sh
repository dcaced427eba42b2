#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The main job end to end, on a machine without a sound card: builds the
# plugin and the offline tool, plays a speech-like sample with aplay through
# the real plugin into ALSA's file plugin, runs the same sample through the
# offline tool, shows that both outputs are the same bytes, prints the
# levels before and after and draws the gain plot.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$AGC_ROOT"

ensure_packages cmake g++ make pkg-config libasound2-dev libsndfile1-dev \
  libcli11-dev
ensure_demo_packages

build=$AGC_ROOT/build/demo
out=$build/out
echo "=== building into $build"
build_project "$build" -DAGC_BUILD_TESTS=OFF -DAGC_BUILD_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
mkdir -p "$out"
rm -f "$out"/*

# Six seconds at 48000 Hz are 48 periods of 6000 frames, so aplay never pads
# its last period with silence and both outputs have the same length.
rate=48000
period=6000
sample=$out/speech.wav
"$build/tools/speech_sample/agc_speech_sample" --rate "$rate" --seconds 6 \
  --peak -35 "$sample"
echo "=== sample: $sample (speech-like, 16-bit mono $rate Hz, peaks at -35 dBFS)"

# alsa-lib's own configuration, then a PCM through the built plugin into a
# file.  Without a control block the plugin processes every period.
plugin=$build/src/shared_object/libasound_module_pcm_agc_alsa_plugin.so
cat >"$out/asound.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm_type.agc_alsa_plugin.lib "$plugin"
pcm.agc_demo {
	type agc_alsa_plugin
	slave.pcm {
		type file
		slave.pcm null
		file "$out/plugin.raw"
		format raw
	}
}
CONF

echo "=== aplay through the plugin"
ALSA_CONFIG_PATH=$out/asound.conf aplay -q -D agc_demo \
  --period-size=$period --buffer-size=$((4 * period)) "$sample"

echo "=== the same sample through the offline tool"
"$build/tools/agc_process/agc_process" --period "$period" \
  --trace "$out/trace.csv" --plot "$out/gain.png" \
  "$sample" "$out/offline.raw" >"$out/levels.txt"

echo "=== comparing the two outputs"
cmp "$out/plugin.raw" "$out/offline.raw"
echo "plugin output and offline output are identical ($(stat -c %s "$out/plugin.raw") bytes)"

echo "=== levels"
cat "$out/levels.txt"
# Speech windows: input peak above -50 dBFS (the noise floor is at -65).
awk -F, 'NR > 1 && $2 > 103 { print $7 }' "$out/trace.csv" | sort -n |
  awk '{ peak[NR] = $1 } END {
    printf "output peaks of the %d speech windows: median %.1f dBFS, highest %.1f dBFS (target -12, clip level -1)\n",
      NR, 20 * log(peak[int((NR + 1) / 2)] / 32767) / log(10), 20 * log(peak[NR] / 32767) / log(10) }'
echo "gain plot: $out/gain.png, per-window trace: $out/trace.csv"
