#!/usr/bin/env bash
# Checks the Windows package as an administrator receives it. Packages twice, into
# temporary folders: once from the Windows build folder the tests ran in, once from a
# fresh build in another folder, so that equal zips show that both the program and the
# zip are reproducible. Then checks, from the zip: its list of files and their contents, that
# README.txt is README.md's administrator parts as made now and has CR LF line ends, that pennrove.exe is stripped, imports only DLLs of
# Windows itself, carries a version resource naming the version in the file VERSION,
# and prints its usage text under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
work=$(mktemp -d /tmp/pennrove-package.XXXXXX)
mingw=x86_64-w64-mingw32

# The program runs in the Windows test suite's Wine prefix (made on first use).
export PENNROVE_BUILD_DIR=$source/build/windows
export WINEPREFIX=$PENNROVE_BUILD_DIR/wine
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "ERROR: $*" >&2
  exit 1
}

read -r version <VERSION
zip=pennrove-$version-windows-x64.zip

PENNROVE_DIST_DIR=$work/first bash scripts/package.sh
PENNROVE_DIST_DIR=$work/second PENNROVE_PACKAGE_BUILD_DIR=$work/build bash scripts/package.sh
cmp "$work/first/$zip" "$work/second/$zip" || fail "two packagings of one commit differ"

package=$work/first/$zip
unzip -tq "$package" >/dev/null || fail "$zip is damaged"

# The zip holds the program, README.txt and the samples, nothing else.
expected=$( (echo pennrove.exe; echo README.txt; echo Pennrove.ini
             cd examples && find acme -type d -printf '%p/\n' -o -print) | LC_ALL=C sort)
actual=$(unzip -Z1 "$package" | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "$zip holds other files than expected (above: - expected, + found)"
fi
unpacked=$work/unpacked
unzip -q "$package" -d "$unpacked"
cmp examples/Pennrove.ini "$unpacked/Pennrove.ini" || fail "Pennrove.ini differs from the sample"
diff -r examples/acme "$unpacked/acme" || fail "acme/ differs from the sample template"

readme=$unpacked/README.txt
grep -q "Version $version" "$readme" || fail "README.txt does not name version $version"
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "README.txt has lines without CR LF"
# One source: README.txt is what README.md's parts for administrators make now.
cmp "$readme" <(python3 scripts/readme_txt.py README.md "$version") ||
  fail "README.txt differs from README.md's administrator parts: run scripts/package.sh again"
for section in "Switches" "Deploying by Group Policy" "Deploying by Intune" "The first logon" "The event log"; do
  grep -qx "$section"$'\r' "$readme" || fail "README.txt has no section $section"
done

exe=$unpacked/pennrove.exe
$mingw-objdump -t "$exe" | grep -qx 'no symbols' || fail "pennrove.exe is not stripped"
if $mingw-objdump -h "$exe" | grep -q '\.debug'; then fail "pennrove.exe has debug sections"; fi
cmake -DOBJDUMP=$mingw-objdump -DEXECUTABLE="$exe" -P tests/win32/check_system_dlls.cmake >/dev/null

# The version resource, read back as a resource script.
IFS=. read -r major minor patch <<<"$version"
resource=$($mingw-windres -i "$exe" -O rc) || fail "pennrove.exe has no resources"
for line in "FILEVERSION $major, $minor, $patch, 0" "PRODUCTVERSION $major, $minor, $patch, 0" \
    "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
    "VALUE \"ProductName\", \"Pennrove\"" "VALUE \"FileDescription\", \"Pennrove"; do
  grep -qF "$line" <<<"$resource" || fail "the version resource lacks: $line"
done

status=0
output=$(timeout 300 cmake/wine-run.sh "$exe" '/?' | tr -d '\r') || status=$?
[ "$status" -eq 0 ] || fail "pennrove.exe /? under Wine ended with $status: $output"
banner="Tamsworth's Pennrove - Outlook Signature Updater
Version $major.$minor - Copyright (c) Tamsworth. All rights reserved.

USAGE: Pennrove "
[[ "$output" == "$banner"* ]] || fail "pennrove.exe /? under Wine printed: $output"

echo "Package tests passed."
