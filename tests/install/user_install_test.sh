#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# A user without root builds the plugin, installs it to a prefix of their
# own and plays and records through it: the install writes nothing outside
# the prefix (it could not), and the installed example configuration names
# the plugin by its path, so alsa-lib loads it from the prefix.  Run as
# root, the user is nobody, with a copy of the sources of its own (the
# checkout may be in a folder only root can read).
# Usage: user_install_test.sh SOURCE_DIR AGC_SPEECH_SAMPLE, with the folders
# of expected_files.sh in the environment.
set -euo pipefail
source_dir=$1
make_sample=$2
. "$(dirname "$0")/expected_files.sh"
. "$(dirname "$0")/../support/own_alsa_configuration.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
      env HOME="$dir" "$@"
  else
    "$@"
  fi
}
[ "$(id -u)" -ne 0 ] || chown nobody: "$dir"
fail() {
  echo "FAIL: $*"
  exit 1
}

source=$dir/source
build=$dir/build
prefix=$dir/prefix
as_user mkdir "$source"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . |
  as_user tar -C "$source" -xf -
as_user cmake -S "$source" -B "$build" -DBUILD_TESTING=OFF \
  -DAGC_BUILD_TOOLS=OFF >/dev/null
as_user cmake --build "$build" -j 4 >/dev/null
as_user cmake --install "$build" --prefix "$prefix" >/dev/null ||
  fail "the install to a prefix of the user's own failed"
diff <(TOOL=0 expected_files "$prefix") <(files_below "" "$prefix") ||
  fail "files below the prefix differ from the intended ones (< intended, > installed)"
echo "ok   installed exactly the intended files below the prefix"

plugin=$(TOOL=0 expected_files "$prefix" | grep '\.so$')
conf_dir=$(dirname "$(TOOL=0 expected_files "$prefix" | grep 'playback\.conf$')")
own_alsa_configuration "$dir/alsa.conf"
cat >"$dir/asound.conf" <<CONF
<$dir/alsa.conf>
<$conf_dir/60-agc-playback.conf>
<$conf_dir/60-agc-capture.conf>
pcm.agc_to_file {
	type agc_alsa_plugin
	slave.pcm { type file slave.pcm null file "$dir/played.raw" format raw }
}
pcm.agc_from_null {
	type agc_alsa_plugin
	slave.pcm null
}
CONF
"$make_sample" --bits 32 --rate 48000 --channels 2 --seconds 2 \
  "$dir/speech.wav" >/dev/null
[ "$(id -u)" -ne 0 ] || chown nobody: "$dir/speech.wav"
as_user env ALSA_CONFIG_PATH="$dir/asound.conf" aplay -L | grep -qx agc_playback ||
  fail "aplay -L does not list the installed example PCM agc_playback"
# The dynamic loader names the file alsa-lib opened.
as_user env ALSA_CONFIG_PATH="$dir/asound.conf" LD_DEBUG=files \
  aplay -q -D agc_to_file "$dir/speech.wav" 2>"$dir/loads.txt" ||
  fail "aplay through the installed plugin failed: $(grep -v '^ *[0-9]*:' "$dir/loads.txt" | tail -n 3)"
grep -q "file=$plugin .*dynamically loaded" "$dir/loads.txt" ||
  fail "alsa-lib did not load the plugin from the prefix"
[ "$(stat -c %s "$dir/played.raw")" -eq $((2 * 48000 * 2 * 4)) ] ||
  fail "played $(stat -c %s "$dir/played.raw") bytes, expected two seconds"
as_user env ALSA_CONFIG_PATH="$dir/asound.conf" arecord -q -D agc_from_null \
  -f S32_LE -r 48000 -c 2 -d 1 -t raw "$dir/recorded.raw"
[ "$(stat -c %s "$dir/recorded.raw")" -eq $((48000 * 2 * 4)) ] ||
  fail "recorded $(stat -c %s "$dir/recorded.raw") bytes, expected a second"
echo "ok   aplay and arecord ran through the plugin installed in the prefix"
