#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The shared object's dynamic interface: it defines exactly the names of the
# export map, binds its own calls of them to its own definitions, the
# version marker is alsa-lib's one-byte object, and no C++ runtime library
# is needed.  readelf reads the ELF of any target, so cross
# builds run this too.
set -euo pipefail
so=$1 map=$2

defined=$(readelf --dyn-syms -W "$so" |
  awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") { sub(/@.*/, "", $8); print $8 }' |
  sort -u)
exported=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z_0-9]*\);$/\1/p' "$map" | sort -u)
if [ "$defined" != "$exported" ]; then
  echo "defined dynamic symbols differ from $map:" >&2
  diff <(echo "$exported") <(echo "$defined") >&2 || true
  exit 1
fi

# The plugin's calls of its own functions are bound at link time: a
# relocation against one of its exported functions would let a function of
# the same name elsewhere in the process replace the plugin's.
functions=$(readelf --dyn-syms -W "$so" |
  awk '$7 != "UND" && $4 == "FUNC" { sub(/@.*/, "", $8); print $8 }' | sort -u)
relocated=$(readelf -r -W "$so" | awk 'NF >= 5 { sub(/@.*/, "", $5); print $5 }' | sort -u)
own=$(comm -12 <(echo "$functions") <(echo "$relocated"))
if [ -n "$own" ]; then
  echo "the shared object reaches its own exported names through relocations:" "${own//$'\n'/ }" >&2
  exit 1
fi

marker=$(readelf --dyn-syms -W "$so" |
  awk '$8 ~ /^__snd_pcm_agc_alsa_plugin_open_dlsym_pcm_001(@|$)/ { print $4, $3 }')
if [ "$marker" != "OBJECT 1" ]; then
  echo "version marker is not a one-byte object: '$marker'" >&2
  exit 1
fi

needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if grep -E '^lib(stdc\+\+|gcc_s)\.' <<<"$needed"; then
  echo "the shared object needs a C++ runtime library" >&2
  exit 1
fi
echo "exports and needed libraries as expected:" "${needed//$'\n'/ }"
