#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Real ALSA clients through the example PCMs as users get them, on a
# machine whose card 0 is snd-aloop (run inside the VM bed): players through
# agc_playback, recorders through agc_capture (fed through the loopback),
# with the switch on.  A recorder preloaded into each client logs what every
# plugin instance is handed and gives back, and every stream must equal the
# signal core run over the blocks that client's transfers had.
# Usage: client_matrix_test.sh PLUGIN_SO RECORDER_SO CHECKER REWIND_CLIENT
#          SPEECH_SAMPLE EXAMPLES_DIR
# The helpers run as the commands of the cases below (pulse MODULE client
# ...), which shellcheck does not follow.
# shellcheck disable=SC2317
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
plugin=$1 recorder=$2 checker=$3 rewinder=$4 make_sample=$5 examples=$6
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

. "$here/../../install/example_pcms.sh"
use_example_pcms "$dir" "$plugin" "$examples"
# The PCMs of the PipeWire example, which convert below the plugin.
echo "<$examples/pipewire/alsa.conf.d/60-agc-pipewire.conf>" >>"$dir/asound.conf"
# The machine's root file system is read-only: the sound server keeps its
# socket, state and cookie here.
export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# PipeWire's session manager is to use only the nodes over the example
# PCMs: its own device monitors would open the loopback's devices.
mkdir -p "$HOME/.config/wireplumber/main.lua.d"
cat >"$HOME/.config/wireplumber/main.lua.d/99-no-device-monitors.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA

failed=0
fail() { echo "FAIL $*"; failed=1; }

# The audio: two seconds of quiet speech, for every rate the plugin takes
# and a few it does not, and an MPEG layer 3 file of it; the feed of the
# capture cases is longer than any recording.
"$make_sample" --rate 48000 --seconds 2 --peak -35 "$dir/speech.wav" >/dev/null
for rate in 8000 16000 44100; do
  "$make_sample" --rate "$rate" --channels 2 --seconds 2 --peak -35 \
    "$dir/speech-$rate.wav" >/dev/null
done
# Rates off the filter's table and 24-bit samples, for the plugin under a
# bare plug, which hands it the client's rate and a 24-bit format as they
# are.
"$make_sample" --rate 22050 --seconds 2 --peak -35 "$dir/speech-22050.wav" >/dev/null
"$make_sample" --rate 96000 --bits 24 --channels 2 --seconds 2 --peak -35 \
  "$dir/speech-96000-24.wav" >/dev/null
"$make_sample" --rate 11025 --bits 24 --seconds 2 --peak -35 \
  "$dir/speech-11025-24.wav" >/dev/null
# The playback example's PCM without its plug's format and rate.
cat >>"$dir/asound.conf" <<'CONF'
pcm.agc_native {
	type plug
	slave.pcm {
		type agc_alsa_plugin
		slave.pcm "plughw:0,0"
		loudness_target -23
		speech_margin 1
		control {
			card 0
			iface MIXER
			name "tovi agc enabled"
			index 0
			count 1
		}
	}
}
CONF
# GStreamer's base plugins parse no WAV header: its samples alone.
tail -c +45 "$dir/speech-44100.wav" >"$dir/speech-44100.raw"
# The feed is in the format the examples hand the plugin, so that the
# loopback's capture side needs no conversion below it: PipeWire opens its
# nodes without alsa-lib's automatic conversions.
"$make_sample" --rate 48000 --bits 32 --channels 2 --seconds 8 --peak -35 \
  "$dir/feed.wav" >/dev/null
# Feeds in the formats of cards that take only those, which the loopback's
# capture side then takes alone: 16-bit at 48 kHz, packed 24-bit (as USB
# codecs send) at 44100 Hz.
"$make_sample" --rate 48000 --channels 2 --seconds 8 --peak -35 \
  "$dir/feed-s16.wav" >/dev/null
"$make_sample" --rate 44100 --bits 32 --channels 2 --seconds 8 --peak -35 \
  "$dir/feed-44100.wav" >/dev/null
sox "$dir/feed-44100.wav" -b 24 "$dir/feed-s24_3le.wav" ||
  fail "sox cannot write the 24-bit feed"
ffmpeg -nostdin -loglevel error -i "$dir/speech.wav" -codec:a libmp3lame \
  "$dir/speech.mp3" || fail "ffmpeg cannot encode the MPEG file"

# The first open of each example creates its switch on card 0 (index 0
# for playback, 1 for capture), off; every case runs with both on.
aplay -q -D agc_playback -f S16_LE -r 48000 -c 1 -s 480 /dev/zero
arecord -q -D agc_capture -f S16_LE -r 48000 -c 1 -s 480 /dev/null
for index in 0 1; do
  amixer -q -c 0 cset name="tovi agc enabled,index=$index" on ||
    fail "no switch with index $index on card 0"
done

client() { timeout 30 "$@"; }

# until_ready SERVER LOG COMMAND...: runs COMMAND until it succeeds, for
# ten seconds at most (a server starts slowly on an emulated CPU); then
# stops the server process SERVER and shows its LOG.
until_ready() {
  local server=$1 log_file=$2 tries=100
  shift 2
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -eq 0 ]; then
      kill "$server"
      cat "$log_file"
      return 1
    fi
    sleep 0.1
  done
}
# PulseAudio with one module over an example PCM, as the server of the
# commands that follow; stops when they end.  pulse MODULE COMMAND...
pulse() {
  local module=$1 server status
  shift
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --log-target=stderr -L module-native-protocol-unix -L "$module" \
    2>"$log/pulseaudio.log" &
  server=$!
  until_ready "$server" "$log/pulseaudio.log" pactl info || return 1
  "$@"
  status=$?
  kill "$server"
  wait "$server"
  return "$status"
}
# Two streams on one sink, the second starting while the first plays, so
# that the server rewinds over sound (rewinds over silence change nothing).
two_players() {
  client paplay -d agc "$dir/speech.wav" &
  local first=$!
  sleep 0.7
  client paplay -d agc "$dir/speech-44100.wav" || return 1
  wait "$first"
}
# PipeWire with the nodes of the FRAGMENT of its configuration
# (pipewire-example-nodes.conf: over both example PCMs) and WirePlumber as
# its session manager, which links the streams of the commands that follow
# to them; both stop when the commands end.  WirePlumber needs a D-Bus
# session bus.  pipewire_session FRAGMENT COMMAND...
pipewire_session() {
  local server session status config=$log/pipewire
  mkdir -p "$config/pipewire.conf.d"
  cp "$here/pipewire.conf" "$config/"
  cp "$1" "$config/pipewire.conf.d/"
  shift
  PIPEWIRE_CONFIG_DIR=$config pipewire 2>"$log/pipewire.log" &
  server=$!
  until_ready "$server" "$log/pipewire.log" \
    sh -c 'pw-cli ls Node | grep -q agc-source' || return 1
  dbus-run-session -- sh -c "echo \$\$ >'$log/session.pid'; exec wireplumber" \
    2>"$log/wireplumber.log" &
  session=$!
  until_ready "$server" "$log/wireplumber.log" \
    sh -c 'pw-cli ls Client | grep -qi wireplumber' || { kill "$session"; return 1; }
  "$@"
  status=$?
  kill "$(cat "$log/session.pid")"
  wait "$session"
  kill "$server"
  wait "$server"
  return "$status"
}
# PipeWire with the PipeWire example's nodes as a user sets them for a card
# that takes FORMAT at RATE: pipewire_example FORMAT RATE COMMAND...
pipewire_example() {
  sed -e "s/FORMAT=S16_LE/FORMAT=$1/" -e "s/audio.rate     = 48000/audio.rate     = $2/" \
    "$examples/pipewire/pipewire.conf.d/60-agc.conf" >"$log/60-agc.conf"
  if ! grep -q "FORMAT=$1" "$log/60-agc.conf" ||
    ! grep -q "rate *= $2" "$log/60-agc.conf"; then
    echo "the example's node keys have moved"
    return 1
  fi
  shift 2
  pipewire_session "$log/60-agc.conf" "$@"
}
# Whether card 0's device 0 offers FORMAT alone to TOOL (aplay or
# arecord): asked for another, it lists only that one.
# only_format TOOL FORMAT
only_format() {
  local other=S32_LE listed
  [ "$2" = S32_LE ] && other=S16_LE
  listed=$("$1" -D hw:0,0 -f "$other" -c 2 -t raw -s 1 /dev/null 2>&1 |
    sed -n '/^Available formats:/,$p')
  [ "$listed" = "$(printf 'Available formats:\n- %s' "$2")" ] ||
    { echo "the card takes more than $2: $listed"; return 1; }
}
# A card that records only FORMAT (the feed's), running COMMAND.
# capture_takes FORMAT COMMAND...
capture_takes() {
  only_format arecord "$1" || return 1
  shift
  "$@"
}
# The loopback's playback side taking only FORMAT at RATE while COMMAND
# runs, as a card that takes nothing else: its capture side records in
# that format.  card_takes FORMAT RATE COMMAND...
card_takes() {
  local holder status
  arecord -q -D hw:0,1 -f "$1" -r "$2" -c 2 -t raw /dev/null &
  holder=$!
  if ! wait_running pcm1c/sub0 || ! only_format aplay "$1"; then
    kill "$holder"
    return 1
  fi
  shift 2
  "$@"
  status=$?
  kill "$holder"
  wait "$holder" 2>/dev/null
  return "$status"
}
# A recorder that stops itself after SECONDS: timeout's 124 is its success.
for_seconds() {
  local seconds=$1
  shift
  timeout -s INT "$seconds" "$@"
  [ $? -eq 124 ]
}

# name | directions (joined by +) | expected | command.  Expected "ok": the client succeeds
# and its streams equal the signal core.  "mmap-capture-fault": alsa-lib
# 1.2.8 crashes in snd_pcm_mmap_readi for mmap capture through a rate
# conversion below another plugin, with or without this one (a known
# limitation, reported rather than hidden).
cases=(
  "rewinds-playback|playback|ok|client $rewinder agc_playback playback"
  "rewinds-capture|capture|ok|client $rewinder agc_capture capture"
  "aplay-48000|playback|ok|client aplay -q -D agc_playback $dir/speech.wav"
  "aplay-8000|playback|ok|client aplay -q -D agc_playback $dir/speech-8000.wav"
  "aplay-44100|playback|ok|client aplay -q -D agc_playback $dir/speech-44100.wav"
  "aplay-bare-plug-22050|playback|ok|client aplay -q -D agc_native $dir/speech-22050.wav"
  "aplay-bare-plug-96000-s24-3le|playback|ok|client aplay -q -D agc_native $dir/speech-96000-24.wav"
  "aplay-bare-plug-11025-s24-3le|playback|ok|client aplay -q -D agc_native $dir/speech-11025-24.wav"
  "aplay-mmap-48000|playback|ok|client aplay -q -M -D agc_playback $dir/speech.wav"
  "aplay-mmap-16000|playback|ok|client aplay -q -M -D agc_playback $dir/speech-16000.wav"
  "aplay-mmap-44100|playback|ok|client aplay -q -M -D agc_playback $dir/speech-44100.wav"
  "arecord-48000|capture|ok|client arecord -q -D agc_capture -f S16_LE -r 48000 -c 1 -d 2 $dir/out.wav"
  "arecord-8000|capture|ok|client arecord -q -D agc_capture -f S16_LE -r 8000 -c 2 -d 2 $dir/out.wav"
  "arecord-44100|capture|ok|client arecord -q -D agc_capture -f S32_LE -r 44100 -c 2 -d 2 $dir/out.wav"
  "arecord-mmap-48000|capture|ok|client arecord -q -M -D agc_capture -f S16_LE -r 48000 -c 1 -d 2 $dir/out.wav"
  "arecord-mmap-16000|capture|mmap-capture-fault|client arecord -q -M -D agc_capture -f S16_LE -r 16000 -c 1 -d 2 $dir/out.wav"
  "sox-play|playback|ok|client sox -q $dir/speech-44100.wav -t alsa agc_playback"
  "sox-play-22050-u8|playback|ok|client sox -q $dir/speech.wav -r 22050 -e unsigned -b 8 -t alsa agc_playback"
  "sox-rec|capture|ok|client sox -q -t alsa agc_capture -r 16000 -c 1 $dir/out.wav trim 0 2"
  "ffmpeg-play|playback|ok|client ffmpeg -nostdin -loglevel error -i $dir/speech-16000.wav -f alsa agc_playback"
  "ffmpeg-play-22050|playback|ok|client ffmpeg -nostdin -loglevel error -i $dir/speech.wav -ar 22050 -f alsa agc_playback"
  "ffmpeg-rec|capture|ok|client ffmpeg -nostdin -loglevel error -f alsa -ar 16000 -ac 1 -i agc_capture -t 2 -y $dir/out.wav"
  "gstreamer-play|playback|ok|client gst-launch-1.0 -q filesrc location=$dir/speech-44100.raw ! rawaudioparse format=pcm pcm-format=s16le sample-rate=44100 num-channels=2 ! audioconvert ! audioresample ! alsasink device=agc_playback"
  "gstreamer-rec|capture|ok|client gst-launch-1.0 -q alsasrc device=agc_capture num-buffers=200 ! audio/x-raw,rate=32000,channels=1 ! filesink location=$dir/out.raw"
  "mpg123-play|playback|ok|client mpg123 -q -o alsa -a agc_playback $dir/speech.mp3"
  "pulseaudio-sink|playback|ok|pulse 'module-alsa-sink device=agc_playback sink_name=agc' two_players"
  "pulseaudio-sink-48000|playback|ok|pulse 'module-alsa-sink device=agc_playback sink_name=agc rate=48000' two_players"
  "pipewire-sink|playback|ok|pipewire_session $here/pipewire-example-nodes.conf client pw-play --target agc-sink $dir/speech.wav"
  "pipewire-source|capture|ok|pipewire_session $here/pipewire-example-nodes.conf for_seconds 3 pw-record --target agc-source $dir/out.wav"
  "pipewire-example-sink-s16|playback|ok|card_takes S16_LE 48000 pipewire_example S16_LE 48000 client pw-play --target agc-sink $dir/speech.wav"
  "pipewire-example-sink-s24_3le-44100|playback|ok|card_takes S24_3LE 44100 pipewire_example S24_3LE 44100 client pw-play --target agc-sink $dir/speech.wav"
  "pipewire-example-source-s16|capture|ok|capture_takes S16_LE pipewire_example S16_LE 48000 for_seconds 3 pw-record --target agc-source $dir/out.wav"
  "pipewire-example-source-s24_3le-44100|capture|ok|capture_takes S24_3LE pipewire_example S24_3LE 44100 for_seconds 3 pw-record --target agc-source $dir/out.wav"
  "pulseaudio-source|capture|ok|pulse 'module-alsa-source device=agc_capture source_name=agc' for_seconds 3 parec -d agc $dir/out.raw"
)

# The capture cases' feed, where not feed.wav, and the folder of the PCMs
# whose gain control a case runs through, where not the examples'.
declare -A feeds=(
  [pipewire-example-source-s16]=$dir/feed-s16.wav
  [pipewire-example-source-s24_3le-44100]=$dir/feed-s24_3le.wav
)
pcm_folder() {
  if [[ $1 == pipewire-example-* ]]; then
    echo "$examples/pipewire"
  else
    echo "$examples"
  fi
}

for entry in "${cases[@]}"; do
  IFS='|' read -r name direction expected command <<<"$entry"
  # AGC_CLIENT_CASES (a regular expression) runs only the cases it matches.
  [[ $name =~ ${AGC_CLIENT_CASES:-.} ]] || continue
  log=$dir/log-$name
  mkdir -p "$log"
  feeder=
  if [[ $direction == *capture* ]]; then
    aplay -q -D plughw:0,1 "${feeds[$name]:-$dir/feed.wav}" &
    feeder=$!
    wait_running pcm1p/sub0 || fail "$name: the loopback feed does not run"
  fi
  (
    export AGC_TRANSFER_LOG_DIR=$log LD_PRELOAD=$recorder
    eval "$command"
  ) >"$log/output" 2>&1
  status=$?
  if [ -n "$feeder" ]; then
    kill "$feeder" 2>/dev/null
    wait "$feeder" 2>/dev/null
  fi
  if [ "$expected" = mmap-capture-fault ]; then
    if [ "$status" -eq 139 ]; then
      echo "known limitation $name: alsa-lib crashes in mmap capture (status 139)"
      continue
    fi
    echo "note $name: no longer crashes (status $status)"
  fi
  if [ "$status" -ne 0 ]; then
    fail "$name: exit status $status"
    sed 's/^/    /' "$log/output"
    continue
  fi
  read -ra directions <<<"${direction//+/ }"
  if "$checker" "$log" "$(pcm_folder "$name")" "${directions[@]}" >"$log/check"; then
    sed "s/^/ok   $name: /" "$log/check"
  else
    sed "s/^/FAIL $name: /" "$log/check"
    sed 's/^/    /' "$log/output"
    failed=1
  fi
done
exit "$failed"
