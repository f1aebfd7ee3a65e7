#!/usr/bin/env bash
# Runs the fuzz targets of tests/fuzz (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), built with clang in the sanitizer build folder
# build/sanitize, each for [seconds] (default 30) as a single job, up to PENNROVE_JOBS
# (default: the number of processors) at a time. Each target starts
# from its seed corpus, tests/fuzz/corpus/<name>/, copied into build/fuzz/corpus/<name>/,
# which keeps what the runs add. A crash, a leak or a broken property fails the run;
# the input that caused it is kept as build/fuzz/artifacts/<name>/crash-<hash> (or
# leak-, timeout-, oom-), and build/fuzz/logs/<name>.log holds the target's report.
# Reproduce one: build/sanitize/tests/fuzz/fuzz_<name> build/fuzz/artifacts/<name>/crash-<hash>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "ERROR: usage: bash scripts/fuzz.sh [seconds per target]" >&2
  exit 1
fi
bash scripts/install-deps.sh
source scripts/build-config.sh
targets=build/sanitize/tests/fuzz
build=build/fuzz
jobs=${PENNROVE_JOBS:-$(nproc)}

pennrove_configure sanitize
cmake --build build/sanitize -j"$jobs" --target fuzz_targets

# The targets that work on files do so in throwaway folders here, so that one left
# behind by a failure stays in the build folder.
export TMPDIR=$PWD/$build/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Runs one target; what it prints is its summary.
fuzz_one() {
  local name=$1
  local artifacts=$build/artifacts/$name log=$build/logs/$name.log
  if "$targets/fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$build/corpus/$name" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" | sed "s/^/$name: /" || true
  else
    tail -n 40 "$log"
    echo "ERROR: fuzz target $name failed; its log is $log, the input that failed is in $artifacts/"
    return 1
  fi
}

# Up to PENNROVE_JOBS targets run at once, each on one processor; each target's summary
# is printed when it ends.
declare -A running=()  # process identifier -> target
failed=()
finish_one() {
  local ended status=0
  wait -n -p ended "${!running[@]}" || status=$?
  cat "$build/logs/${running[$ended]}.summary"
  [ "$status" -eq 0 ] || failed+=("${running[$ended]}")
  unset "running[$ended]"
}
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name" "$build/logs"
  cp -R tests/fuzz/corpus/"$name"/. "$build/corpus/$name"/
  [ ${#running[@]} -lt "$jobs" ] || finish_one
  echo "Fuzzing $name for $seconds s"
  fuzz_one "$name" >"$build/logs/$name.summary" 2>&1 &
  running[$!]=$name
done
while [ ${#running[@]} -gt 0 ]; do finish_one; done
[ ${#failed[@]} -eq 0 ] || { echo "ERROR: fuzz targets failed: ${failed[*]}"; exit 1; }
echo "All fuzz targets passed."
