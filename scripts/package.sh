#!/usr/bin/env bash
# Makes the Windows package an administrator puts on the share: builds pennrove.exe
# for release (optimised, stripped, static, with its version resource) in a build folder
# of its own and writes dist/pennrove-<version>-windows-x64.zip holding pennrove.exe,
# the sample Pennrove.ini, the sample template acme\ and README.txt. The version is the
# file VERSION's.
#
# Two runs from the same commit write the same bytes: the program holds no link time
# and no path of the machine that built it, and the zip's entries have one time (the
# commit's, or SOURCE_DATE_EPOCH), a fixed order and fixed permissions.
#
# PENNROVE_PACKAGE_BUILD_DIR (default build/release-windows) and PENNROVE_DIST_DIR
# (default dist) choose the folders; PENNROVE_JOBS the number of build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${PENNROVE_PACKAGE_BUILD_DIR:-build/release-windows}
dist=${PENNROVE_DIST_DIR:-dist}
jobs=${PENNROVE_JOBS:-$(nproc)}
read -r version <VERSION
stamp=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

# -ffile-prefix-map keeps the source folder's path out of the program, the linker's
# --no-insert-timestamp leaves the link time in its header at zero, -s strips it.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DBUILD_TESTING=OFF "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$PWD/=" \
  "-DCMAKE_EXE_LINKER_FLAGS=-s -Wl,--no-insert-timestamp" >/dev/null
cmake --build "$build" -j"$jobs" --target pennrove

# The package's contents, gathered in a folder of their own; README.txt with the
# version filled in and CR LF line ends, for Notepad.
stage=$build/package
rm -rf "$stage"
mkdir -p "$stage" "$dist"
cp "$build/pennrove.exe" examples/Pennrove.ini "$stage/"
cp -R examples/acme "$stage/acme"
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' packaging/README.txt >"$stage/README.txt"

package=$dist/pennrove-$version-windows-x64.zip
python3 scripts/write_zip.py "$package" "$stage" "$stamp"
echo "Wrote $package"
