# SPDX-License-Identifier: BSD-3-Clause
# The plugin's shared object and the signal core built against musl in place
# of glibc, as OpenWrt, Alpine and Buildroot images have it: alsa-lib from
# Debian's sources built with musl-gcc, the project with
# cmake/toolchains/musl.cmake.  Two small programs, each built against both
# C libraries, must give the same output with either: one runs the filter
# and the gain control through the shared object's exported functions over
# generated streams, the other plays generated audio through alsa-lib and
# the plugin into a file slave.  A failed fatal assertion must print
# glibc's message and abort on musl too.  (The GoogleTest suites need a
# C++ runtime built for musl, which Debian does not have.)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
ensure_build_packages
ensure_packages musl musl-dev musl-tools xz-utils bzip2

work=$AGC_ROOT/build/musl
mkdir -p "$work"
ld_path=$work/alsa/lib

# Kernel headers, which musl-gcc's specs leave out of the search path.
kernel_headers=$work/kernel-headers
mkdir -p "$kernel_headers"
ln -sfn /usr/include/linux "$kernel_headers/linux"
ln -sfn /usr/include/asm-generic "$kernel_headers/asm-generic"
ln -sfn "/usr/include/$(gcc -dumpmachine)/asm" "$kernel_headers/asm"

# alsa_source DIR: the release's alsa-lib sources unpacked into DIR, through
# an apt configuration of their own (the machine's lists stay as they are).
alsa_source() {
  local dir=$1 apt_dir=$work/apt codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mkdir -p "$apt_dir"/{lists/partial,cache/archives/partial,download}
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main" \
    >"$apt_dir/sources.list"
  local apt=(apt-get -qq -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o Dir::Etc::SourceParts=/dev/null -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache")
  "${apt[@]}" update
  # apt-get as root warns that it cannot drop privileges; harmless.
  (cd "$apt_dir/download" &&
    { "${apt[@]}" source --download-only alsa-lib 2>&1 | grep -v unsandboxed || true; })
  rm -rf "$dir"
  mkdir -p "$dir"
  local archive
  archive=$(find "$apt_dir/download" -name 'alsa-lib_*.orig.tar.*' ! -name '*.asc')
  tar -xf "$archive" -C "$dir" --strip-components=1
}

# alsa-lib for musl in $work/alsa: the parts the plugin and the programs
# use (PCM with the plug, file, null and hw plugins, controls).
if [ ! -e "$ld_path/libasound.so.2" ]; then
  alsa_source "$work/alsa-src"
  (cd "$work/alsa-src" && ./configure -q CC=musl-gcc \
    CFLAGS="-O2 -isystem $kernel_headers" --prefix="$work/alsa" \
    --disable-static --disable-aload --disable-mixer --disable-rawmidi \
    --disable-hwdep --disable-seq --disable-ucm --disable-topology \
    --disable-old-symbols --disable-python --without-debug \
    --with-versioned=no \
    --with-pcm-plugins="plug null file hw rate linear copy extplug ioplug" &&
    make -s -j "$(nproc)" && make -s install) >"$work/alsa-build.log" 2>&1 ||
    { tail -n 30 "$work/alsa-build.log"; record_result musl 1 "alsa-lib for musl failed"; exit 1; }
fi

# The project against musl, and the host's build of the same shared object.
cmake -S "$AGC_ROOT" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$AGC_ROOT/cmake/toolchains/musl.cmake" \
  -DAGC_TARGET_ROOT="$work/alsa" -DAGC_KERNEL_HEADERS="$kernel_headers" \
  -DBUILD_TESTING=OFF -DAGC_BUILD_TOOLS=OFF -DAGC_WERROR=ON >/dev/null
cmake --build "$work/build" -j "$(nproc)" --target asound_module_pcm_agc_alsa_plugin
configure_preset host
cmake --build "$AGC_ROOT/build/host" -j "$(nproc)" --target asound_module_pcm_agc_alsa_plugin
plugin_musl=$work/build/src/shared_object/libasound_module_pcm_agc_alsa_plugin.so
plugin_glibc=$AGC_ROOT/build/host/src/shared_object/libasound_module_pcm_agc_alsa_plugin.so

tests=$AGC_ROOT/tests/musl
headers=$AGC_ROOT/include/agc_alsa_plugin
flags=(-std=gnu11 -Wall -Wextra -Werror -O2)
gcc "${flags[@]}" -I"$headers" "$tests/core_digest.c" "$plugin_glibc" -o "$work/core-glibc"
musl-gcc "${flags[@]}" -I"$headers" "$tests/core_digest.c" "$plugin_musl" -o "$work/core-musl"
gcc "${flags[@]}" "$tests/play_through_plugin.c" -lasound -o "$work/play-glibc"
musl-gcc "${flags[@]}" -isystem "$kernel_headers" -I"$work/alsa/include" \
  "$tests/play_through_plugin.c" -L"$ld_path" -lasound -o "$work/play-musl"

failed=0
check() {
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
# in_libc LIBC COMMAND...: COMMAND with LIBC's shared object and alsa-lib.
in_libc() {
  local libc=$1
  shift
  if [ "$libc" = musl ]; then
    LD_LIBRARY_PATH=$(dirname "$plugin_musl"):$ld_path "$@"
  else
    LD_LIBRARY_PATH=$(dirname "$plugin_glibc") "$@"
  fi
}

for libc in glibc musl; do
  in_libc "$libc" "$work/core-$libc" >"$work/core-$libc.txt"
done
cat "$work/core-musl.txt"
check "the filter and the gain control give the same output on musl as on glibc" \
  cmp "$work/core-glibc.txt" "$work/core-musl.txt"

# Each C library's alsa-lib configuration, without the machine's additions
# (conf.d hooks), with its own build of the plugin.
play_config() {
  local libc=$1 base=/usr/share/alsa/alsa.conf plugin=$plugin_glibc
  if [ "$libc" = musl ]; then base=$work/alsa/share/alsa/alsa.conf plugin=$plugin_musl; fi
  sed '/^@hooks \[/,/^\]/d' "$base" >"$work/$libc-alsa.conf"
  cat <<CONF
<$work/$libc-alsa.conf>
pcm_type.agc_alsa_plugin.lib "$plugin"
pcm.agc_to_file {
	type agc_alsa_plugin
	slave.pcm { type file slave.pcm null file "$work/played-$libc.raw" format raw }
}
CONF
}
for format in "16 44100 1" "32 48000 2"; do
  for libc in glibc musl; do
    play_config "$libc" >"$work/$libc.conf"
    rm -f "$work/played-$libc.raw"
    # shellcheck disable=SC2086  # the format is three words
    in_libc "$libc" env ALSA_CONFIG_PATH="$work/$libc.conf" \
      "$work/play-$libc" agc_to_file $format 4 || failed=1
  done
  check "played through alsa-lib and the plugin ($format): the same bytes on musl as on glibc" \
    cmp "$work/played-glibc.raw" "$work/played-musl.raw"
done

# The fatal assertion: glibc's words, then abort (status 128 + SIGABRT).
set +e
message=$(in_libc musl "$work/core-musl" assert 2>&1)
status=$?
set -e
echo "$message"
check "a failed fatal assertion on musl prints glibc's message" \
  grep -qx "core-musl: src/agc/agc_records.cpp:[0-9]*: agc_new_dynamic_range: Assertion \`max_amplitude != threshold' failed." <<<"$message"
check "and aborts (status $status)" test "$status" -eq 134

record_result musl "$failed" "the shared object and the signal core on musl, against glibc's output"
exit "$failed"
