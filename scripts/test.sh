#!/usr/bin/env bash
# Builds pennrove and runs every test: the native build, the same under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets (30 seconds each),
# and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

build_and_test() {  # folder, cmake options...
  local folder=$1
  shift
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
  cmake --build "$folder" -j"$jobs"
  (cd "$folder" && ctest --output-on-failure)
}

build_and_test build/posix -DPENNROVE_BENCH=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build_and_test build/sanitize -DPENNROVE_SANITIZE=ON
PENNROVE_JOBS=$jobs bash scripts/fuzz.sh 30
PENNROVE_JOBS=$jobs bash scripts/test-windows.sh
PENNROVE_JOBS=$jobs bash tests/package_test.sh
echo "All tests passed."
