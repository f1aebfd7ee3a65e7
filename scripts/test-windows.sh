#!/usr/bin/env bash
# Cross-builds pennrove for Windows (mingw-w64, static) into build/windows and runs its
# test suite there under Wine, with a Wine prefix of its own inside build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
jobs=${PENNROVE_JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build "$build" -j"$jobs"

export PENNROVE_BUILD_DIR=$PWD/$build
export WINEPREFIX=$PENNROVE_BUILD_DIR/wine
export WINEDEBUG=-all
# Wine's server and the programs it keeps alive belong to this prefix only: stop them
# whatever the outcome, so that nothing of the run stays behind.
trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
(cd "$build" && timeout 1200 ctest --output-on-failure)
echo "Windows tests passed."
