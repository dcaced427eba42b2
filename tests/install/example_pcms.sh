# SPDX-License-Identifier: BSD-3-Clause
# Sourced by the tests that run the example PCMs in the VM bed, whose card 0
# is snd-aloop.
#
. "$(dirname "${BASH_SOURCE[0]}")/../support/own_alsa_configuration.sh"

# use_example_pcms DIR PLUGIN_SO EXAMPLES_DIR: alsa-lib reads its own
# configuration (none of the machine's additions), the plugin type pointed
# at PLUGIN_SO and both example files, through DIR/asound.conf.
use_example_pcms() {
  own_alsa_configuration "$1/alsa.conf" || return
  cat >"$1/asound.conf" <<CONF
<$1/alsa.conf>
pcm_type.agc_alsa_plugin.lib "$2"
<$3/60-agc-playback.conf>
<$3/60-agc-capture.conf>
CONF
  export ALSA_CONFIG_PATH=$1/asound.conf
}

# wait_running SUBSTREAM: until card 0's SUBSTREAM ("pcm1c/sub0") runs;
# fails after five seconds.
wait_running() {
  local tries=50
  until grep -q 'state: RUNNING' "/proc/asound/card0/$1/status" 2>/dev/null; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}
