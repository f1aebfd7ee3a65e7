#!/usr/bin/env bash
# Runs a Windows program under Wine, with a Wine prefix of its own: the folder
# "wine" inside the build folder ($PENNROVE_BUILD_DIR, else the current folder, which
# is the build folder or below it when ctest runs a test). The prefix is created on
# first use. Wine's own diagnostics are switched off, but for the debug channels that
# PENNROVE_WINEDEBUG names (in WINEDEBUG's form), which a test may read.
set -euo pipefail

build_dir=${PENNROVE_BUILD_DIR:-}
if [ -z "$build_dir" ]; then
  # ctest runs each test in its own folder below the build folder: walk up to the
  # folder holding CMakeCache.txt.
  build_dir=$PWD
  while [ "$build_dir" != / ] && [ ! -f "$build_dir/CMakeCache.txt" ]; do
    build_dir=$(dirname "$build_dir")
  done
  [ -f "$build_dir/CMakeCache.txt" ] || build_dir=$PWD
fi

export WINEPREFIX="$build_dir/wine"
export WINEDEBUG=${PENNROVE_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# First use: make the prefix, and give it Wine's null display driver, so that
# programs can create (invisible) windows on a machine without a display.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.pennrove-ready" ]; then
    timeout 300 wineboot -i >/dev/null 2>&1 || true
    timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    timeout 60 wineserver -w || true
    touch "$WINEPREFIX/.pennrove-ready"
  fi
) 9>"$WINEPREFIX/.pennrove-lock"

exec wine "$@"
