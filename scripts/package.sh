#!/usr/bin/env bash
# Makes the Windows package an administrator puts on the share: builds pennrove.exe
# for release (optimised, static, with its version resource) in the Windows build
# folder, the one the Windows tests run in, and writes
# dist/pennrove-<version>-windows-x64.zip holding pennrove.exe (stripped), the sample
# Pennrove.ini, the sample template acme\ and README.txt, made from README.md's parts
# for administrators. The version is the file VERSION's.
#
# Two runs from the same commit write the same bytes: the program holds no link time
# and no path of the machine that built it, and the zip's entries have one time (the
# commit's, or SOURCE_DATE_EPOCH), a fixed order and fixed permissions.
#
# PENNROVE_PACKAGE_BUILD_DIR (default build/windows) and PENNROVE_DIST_DIR (default
# dist) choose the folders; PENNROVE_JOBS the number of build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-config.sh
build=${PENNROVE_PACKAGE_BUILD_DIR:-build/windows}
dist=${PENNROVE_DIST_DIR:-dist}
jobs=${PENNROVE_JOBS:-$(nproc)}
read -r version <VERSION
stamp=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

pennrove_configure windows "$build"
cmake --build "$build" -j"$jobs" --target pennrove

# The package's contents, gathered in a folder of their own; README.txt made from
# README.md with the version filled in and CR LF line ends, for Notepad.
stage=$build/package
rm -rf "$stage"
mkdir -p "$stage" "$dist"
x86_64-w64-mingw32-strip -o "$stage/pennrove.exe" "$build/pennrove.exe"
cp examples/Pennrove.ini "$stage/"
cp -R examples/acme "$stage/acme"
python3 scripts/readme_txt.py README.md "$version" >"$stage/README.txt"

package=$dist/pennrove-$version-windows-x64.zip
python3 scripts/write_zip.py "$package" "$stage" "$stamp"
echo "Wrote $package"
