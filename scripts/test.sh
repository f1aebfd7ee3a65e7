#!/usr/bin/env bash
# Builds pennrove and runs every test: the formatting check; the native build under
# AddressSanitizer and UndefinedBehaviorSanitizer with its test suite and the fuzz
# targets (20 seconds each), the tests of the Outlook add-in and the gallery page
# (scripts/test-addin.sh) and the pages as Chromium and LibreOffice render them
# (scripts/render-check.sh); the Windows build with its test suite under Wine; and the
# Windows package made from that build.
#
# After the format check two lanes run side by side, each writing a log of its own below
# build/logs/: the native lane (build, test suite, fuzzing) and the Windows lane (build,
# test suite under Wine, package). The Windows test suite borrows the native build's
# test directory server, so it waits for that build. A lane's waits for servers and
# processes, and its stages that use one processor, overlap the other's work.
# PENNROVE_JOBS (default: the number of processors) sets the build and test jobs.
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

logs=build/logs
mkdir -p "$logs"
built=$logs/sanitize.built
rm -f "$built" "$built.failed"

native_lane() {
  stage "sanitizer build"
  if ! (pennrove_configure sanitize && cmake --build build/sanitize -j"$jobs"); then
    touch "$built.failed"
    return 1
  fi
  touch "$built"
  stage "native test suite"
  (cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest -j"$jobs" --output-on-failure)
  stage "Outlook add-in tests"
  PENNROVE_ADDIN_BUILD=build/sanitize bash scripts/test-addin.sh
  stage "render check"
  PENNROVE_RENDER_BUILD=build/sanitize bash scripts/render-check.sh
  stage "fuzzing"
  bash scripts/fuzz.sh 20
  stage "native lane done"
}

# The package check compares two packagings, the second from a fresh build in another
# folder; that build runs beside the Windows test suite, which mostly waits on Wine.
windows_lane() {
  stage "Windows build"
  pennrove_configure windows
  cmake --build build/windows -j"$jobs"
  until [ -e "$built" ]; do
    if [ -e "$built.failed" ]; then
      echo "ERROR: the Windows tests need the native build, which failed"
      return 1
    fi
    sleep 1
  done
  stage "Windows test suite, beside the second build for the package check"
  local second=build/package-check
  rm -rf "$second"
  PENNROVE_DIST_DIR=$second/dist PENNROVE_PACKAGE_BUILD_DIR=$second/build bash scripts/package.sh &
  local packaging=$!
  PENNROVE_NATIVE_BUILD=build/sanitize bash scripts/test-windows.sh || {
    kill "$packaging" 2>/dev/null || true
    wait "$packaging" || true
    return 1
  }
  wait "$packaging"
  stage "Windows package"
  PENNROVE_SECOND_PACKAGE_DIR=$second/dist bash tests/package_test.sh
  stage "Windows lane done"
}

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
