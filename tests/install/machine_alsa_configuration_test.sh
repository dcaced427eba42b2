#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The tests that run ALSA clients over configuration files of their own
# pass on a machine whose ALSA configuration holds what users' machines
# hold: this project's examples linked into /etc/alsa/conf.d as the README
# says, one of them changed, a sound server's hook that takes the default
# PCM, other PCMs of the names the tests define (in conf.d and in the
# user's .asoundrc), and an installed plugin's library in place of the
# built one.  For this test's processes alone, a
# private folder is mounted over /etc/alsa/conf.d (a mount namespace of
# their own) and HOME is a private folder: the machine is left untouched.
# Skipped without the rights to make a mount namespace.
# Usage: machine_alsa_configuration_test.sh EXAMPLES_DIR CTEST BUILD_DIR TESTS
#   TESTS: a ctest regular expression of the tests to run so.
set -euo pipefail
examples=$(cd "$1" && pwd)
ctest=$2
build=$3
tests=$4
if ! unshare -m true 2>/dev/null || [ ! -d /etc/alsa/conf.d ]; then
  echo "no mount namespace (needs root) or no /etc/alsa/conf.d: skipped"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

mkdir "$dir/conf.d" "$dir/home"
ln -s "$examples"/*.conf "$dir/conf.d/"
cat >"$dir/conf.d/90-other-agc-pcms.conf" <<'CONF'
# An older installed plugin, an example changed by its user, and PCMs of
# names the tests define.
pcm_type.agc_alsa_plugin.lib "/nonexistent/libasound_module_pcm_agc_alsa_plugin.so"
pcm.agc_playback.hint.show off
pcm.agc_test { type agc_alsa_plugin slave.pcm "hw:7" }
pcm.agc { type agc_alsa_plugin slave.pcm "hw:7" }
CONF
# A sound server's hook, as PulseAudio installs one: it makes the server
# the default PCM and control.
cat >"$dir/sound-server.conf" <<'CONF'
pcm.!default { type plug slave.pcm "hw:7" }
ctl.!default { type hw card 7 }
CONF
cat >"$dir/conf.d/99-sound-server.conf" <<CONF
@hooks [
	{
		func load
		files [ "$dir/sound-server.conf" ]
		errors false
	}
]
CONF
cat >"$dir/home/.asoundrc" <<'CONF'
pcm.plain_s16 { type hw card 7 }
CONF

# The tests run from a test folder of their own, so that this ctest's logs
# do not mix with those of the ctest that runs this test.
mkdir "$dir/tests"
echo "subdirs(\"$build\")" >"$dir/tests/CTestTestfile.cmake"

# The private folder must be what alsa-lib reads there: the capture
# example shows in the device list of the machine's configuration.
# shellcheck disable=SC2016 # expanded in the namespace
unshare -m bash -c '
  set -euo pipefail
  mount --bind "$1/conf.d" /etc/alsa/conf.d
  if ! arecord -L 2>/dev/null | grep -q "^agc_capture$"; then
    echo "alsa-lib does not read the private conf.d"
    exit 1
  fi
  HOME=$1/home "$2" --test-dir "$1/tests" --output-on-failure -R "$3"
' bash "$dir" "$ctest" "$tests"
