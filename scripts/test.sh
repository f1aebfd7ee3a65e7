#!/usr/bin/env bash
# Builds pennrove and runs every test: the native build, the same under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets (30 seconds each),
# the Windows build under Wine, and the Windows package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

source scripts/build-config.sh

build_and_test() {  # configuration (see build-config.sh)
  pennrove_configure "$1"
  cmake --build "build/$1" -j"$jobs"
  (cd "build/$1" && ctest --output-on-failure)
}

build_and_test posix
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 build_and_test sanitize
PENNROVE_JOBS=$jobs bash scripts/fuzz.sh 30
PENNROVE_JOBS=$jobs bash scripts/test-windows.sh
PENNROVE_JOBS=$jobs bash tests/package_test.sh
echo "All tests passed."
