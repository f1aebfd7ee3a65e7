#!/usr/bin/env bash
# Cross-builds pennrove for Windows (mingw-w64, static) into build/windows and runs its
# test suite there under Wine, with a Wine prefix of its own inside build/windows.
# The directory tests talk to the test slapd servers (one answering anyone, one only
# Kerberos clients), which Windows programs cannot start: the native build's
# pennrove_test_directory runs them for the length of the suite. PENNROVE_NATIVE_BUILD
# names the native build folder it comes from (default build/posix; one of the
# folders of build-config.sh); when it is given, that folder is taken as built.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
native=${PENNROVE_NATIVE_BUILD:-build/posix}
jobs=${PENNROVE_JOBS:-$(nproc)}

source scripts/build-config.sh
if [ -z "${PENNROVE_NATIVE_BUILD:-}" ]; then
  pennrove_configure posix
  cmake --build "$native" -j"$jobs" --target pennrove_test_directory
fi
pennrove_configure windows
cmake --build "$build" -j"$jobs"

export PENNROVE_BUILD_DIR=$PWD/$build
export WINEPREFIX=$PENNROVE_BUILD_DIR/wine
export WINEDEBUG=-all
# The locale gives Wine's ANSI code page: the tests expect the Western one, 1252.
# (scripts/install-deps.sh generates the locale.)
locale -a 2>/dev/null | grep -qx en_US.utf8 || {
  echo "ERROR: the locale en_US.UTF-8 is missing; scripts/install-deps.sh generates it" >&2
  exit 1
}
export LC_ALL=en_US.UTF-8 PENNROVE_EXPECTED_ACP=1252

# Whatever the outcome, nothing of the run stays behind: the directory server ends
# when its standard input closes (or on SIGTERM), and Wine's server and the programs it
# keeps alive belong to this prefix only.
directory_pid=
stop_all() {
  if [ -n "$directory_pid" ]; then
    kill -TERM "$directory_pid" 2>/dev/null || true
    wait "$directory_pid" 2>/dev/null || true
  fi
  timeout 30 wineserver -k >/dev/null 2>&1 || true
}
trap stop_all EXIT

# The server runs until its input ends: bash keeps the writing end of the pipe in
# this script alone (not in the programs it starts), so it closes when the script ends.
coproc directory { exec "$native/tests/pennrove_test_directory" 2>&1; }
directory_pid=$directory_PID
read -r -t 120 address log_path kerberos_address kerberos_log_path <&"${directory[0]}" || true
if [ -z "${kerberos_log_path:-}" ] || [ "${address:-}" = ERROR: ]; then
  echo "The test directory servers did not start: ${address:-} ${log_path:-} ${kerberos_address:-}" >&2
  exit 1
fi
export PENNROVE_TEST_DIRECTORY=$address
export PENNROVE_TEST_DIRECTORY_LOG=$log_path
export PENNROVE_TEST_KERBEROS_DIRECTORY=$kerberos_address
export PENNROVE_TEST_KERBEROS_DIRECTORY_LOG=$kerberos_log_path

# One shard at a time: the shards share the prefix's registry, whose application-data
# folder and Outlook keys the tests redirect and seed.
(cd "$build" && timeout 1200 ctest --output-on-failure)
echo "Windows tests passed."
