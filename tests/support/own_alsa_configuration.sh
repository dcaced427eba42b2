# SPDX-License-Identifier: BSD-3-Clause
# Sourced by the tests that run ALSA clients over a configuration file of
# their own.
#
# own_alsa_configuration FILE: writes to FILE alsa-lib's own top-level
# configuration (alsa.conf, its PCM and control definitions) without the
# hooks by which it loads what the machine adds: the conf.d folders,
# /etc/asound.conf and the user's .asoundrc.  A test that reads FILE in
# place of alsa.conf sees the same definitions on every machine, whatever
# is linked into /etc/alsa/conf.d (this project's examples, a sound
# server's hooks, another PCM of the same name).
own_alsa_configuration() {
  local top=${ALSA_CONFIG_DIR:-/usr/share/alsa}/alsa.conf
  # The hooks are the one top-level @hooks block, from its line to the
  # closing bracket at the start of a line.
  sed '/^@hooks \[/,/^\]/d' "$top" >"$1"
  if grep -q '^@hooks' "$1"; then
    echo "own_alsa_configuration: $top has hooks this function cannot remove" >&2
    return 1
  fi
}
