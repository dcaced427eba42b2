#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Which of the tests and the benchmarks a configuration sets up: both for
# the project built on its own, neither with BUILD_TESTING=OFF (as
# Buildroot and Yocto pass it, whatever else is set), and only what is asked
# for when another project adds this one with add_subdirectory.
# Usage: testing_switches_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# A project that takes this one in, with CTest's own BUILD_TESTING (ON).
mkdir "$dir/parent"
cat >"$dir/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES C CXX)
include(CTest)
add_subdirectory("$source_dir" agc_alsa_plugin)
CMAKE

failed=0
case_number=0
# configured KIND ARGS...: "tests bench", "tests", "bench" or "" (what the
# configuration of KIND, "own" or "sub", set up).
configured() {
  local kind=$1 build
  shift
  case_number=$((case_number + 1))
  build=$dir/build-$case_number
  local source=$source_dir project=$build
  if [ "$kind" = sub ]; then
    source=$dir/parent
    project=$build/agc_alsa_plugin
  fi
  cmake -S "$source" -B "$build" "$@" >"$dir/log-$case_number" 2>&1 || {
    echo "configure failed:" >&2
    tail -n 5 "$dir/log-$case_number" >&2
    return
  }
  local parts=()
  [ -e "$project/tests/CTestTestfile.cmake" ] && parts+=(tests)
  [ -d "$project/bench" ] && parts+=(bench)
  echo "${parts[*]}"
  rm -rf "$build"
}
while IFS='|' read -r kind args expected; do
  # shellcheck disable=SC2086  # the arguments are words
  got=$(configured "$kind" $args)
  if [ "$got" = "$expected" ]; then
    echo "ok   $kind ${args:-(no options)}: ${expected:-nothing}"
  else
    echo "FAIL $kind ${args:-(no options)}: \"$got\", expected \"$expected\""
    failed=1
  fi
done <<'CASES'
own||tests bench
own|-DBUILD_TESTING=ON|tests bench
own|-DBUILD_TESTING=OFF|
own|-DBUILD_TESTING=OFF -DAGC_BUILD_TESTS=ON -DAGC_BUILD_BENCHMARKS=ON|
own|-DAGC_BUILD_BENCHMARKS=OFF|tests
sub||
sub|-DAGC_BUILD_TESTS=ON|tests
sub|-DBUILD_TESTING=OFF -DAGC_BUILD_TESTS=ON|
CASES
exit "$failed"
