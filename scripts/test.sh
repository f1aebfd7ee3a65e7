#!/usr/bin/env bash
# Builds pennrove and runs every test: the formatting check; the native build under
# AddressSanitizer and UndefinedBehaviorSanitizer with its test suite and the fuzz
# targets (20 seconds each); the Windows build with its test suite under Wine; and the
# Windows package made from that build.
#
# The native build comes first (the Windows tests borrow its test directory server);
# then two lanes run side by side, each writing a log of its own below build/logs/:
# the native lane (test suite, then fuzzing) and the Windows lane (build, test suite
# under Wine, package). A lane's waits for servers and processes overlap the other's
# work. PENNROVE_JOBS (default: the number of processors) sets the build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export PENNROVE_JOBS=${PENNROVE_JOBS:-$(nproc)}
jobs=$PENNROVE_JOBS
source scripts/build-config.sh
started=$(date +%s)
# Marks the start of a stage in the log, with the seconds since the test command began.
stage() { echo "=== $1 (at $(($(date +%s) - started)) s)"; }

stage "format check"
bash scripts/check-format.sh

stage "sanitizer build"
pennrove_configure sanitize
cmake --build build/sanitize -j"$jobs"

native_lane() {
  stage "native test suite"
  (cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest -j"$jobs" --output-on-failure)
  stage "fuzzing"
  bash scripts/fuzz.sh 20
  stage "native lane done"
}

windows_lane() {
  stage "Windows build and test suite"
  PENNROVE_NATIVE_BUILD=build/sanitize bash scripts/test-windows.sh
  stage "Windows package"
  bash tests/package_test.sh
  stage "Windows lane done"
}

logs=build/logs
mkdir -p "$logs"
native_lane >"$logs/native.log" 2>&1 &
native=$!
windows_lane >"$logs/windows.log" 2>&1 &
windows=$!

failed=()
for lane in native windows; do
  status=0
  wait "${!lane}" || status=$?
  echo "=== $lane lane ($logs/$lane.log) ==="
  cat "$logs/$lane.log"
  [ "$status" -eq 0 ] || failed+=("$lane")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "ERROR: tests failed in the ${failed[*]} lane(s); see the logs above"
  exit 1
fi
grep -h "^=== .* s)$" "$logs/native.log" "$logs/windows.log" || true
echo "All tests passed ($(($(date +%s) - started)) s)."
