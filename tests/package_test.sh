#!/usr/bin/env bash
# Checks the Windows package as an administrator receives it. Packages twice, into
# temporary folders: once from the Windows build folder the tests ran in, once from a
# fresh build in another folder, so that equal zips and installers show that the
# program, the zip and the installer are reproducible. Then checks, from the zip: its
# list of files and their contents, that README.txt is README.md's administrator parts
# as made now and has CR LF line ends, that pennrove.exe is stripped, imports only DLLs
# of Windows itself, carries a version resource naming the version in the file VERSION
# and the message table of its event source, prints its usage text under Wine and
# reports its ERROR and WARNING lines to the event log there (but not in a preview).
# From the installer: that it holds the zip's files, and that under Wine it installs
# them and the event source and uninstalls both. Last, a packaging signed with a
# throwaway certificate, whose program and installer must verify against it.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
work=$(mktemp -d /tmp/pennrove-package.XXXXXX)
mingw=x86_64-w64-mingw32

# The program runs in the Windows test suite's Wine prefix (made on first use).
export PENNROVE_BUILD_DIR=$source/build/windows
export WINEPREFIX=$PENNROVE_BUILD_DIR/wine
cleanup() {
  # The prefix is the Windows suite's, which has ended: wait for Wine's own processes
  # (the installer's) rather than end them.
  timeout 60 wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "ERROR: $*" >&2
  exit 1
}

read -r version <VERSION
zip=pennrove-$version-windows-x64.zip
msi=pennrove-$version-x64.msi

# The second packaging may be made already, from a fresh build in a folder of its own, in
# the folder PENNROVE_SECOND_PACKAGE_DIR names (the test command makes it beside the
# Windows test suite).
second=${PENNROVE_SECOND_PACKAGE_DIR:-}
PENNROVE_DIST_DIR=$work/first bash scripts/package.sh
if [ -z "$second" ]; then
  second=$work/second
  PENNROVE_DIST_DIR=$second PENNROVE_PACKAGE_BUILD_DIR=$work/build bash scripts/package.sh
fi
cmp "$work/first/$zip" "$second/$zip" || fail "two packagings of one commit differ"
cmp "$work/first/$msi" "$second/$msi" || fail "two installers of one commit differ"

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
grep -q 'RT_MESSAGETABLE' <<<"$resource" || fail "pennrove.exe has no message table for its event source"

status=0
output=$(timeout 300 cmake/wine-run.sh "$exe" '/?' | tr -d '\r') || status=$?
[ "$status" -eq 0 ] || fail "pennrove.exe /? under Wine ended with $status: $output"
banner="Tamsworth's Pennrove - Outlook Signature Updater
Version $major.$minor - Copyright (c) Tamsworth. All rights reserved.

USAGE: Pennrove "
[[ "$output" == "$banner"* ]] || fail "pennrove.exe /? under Wine printed: $output"

# Every ERROR and WARNING line is an entry of the source Pennrove, of its type and
# event identifier, with the line's text, letters beyond ASCII kept; a preview writes
# none. Wine keeps no entry to read back, but traces each report (type, identifier,
# text with characters beyond ASCII as \hhhh), which is read here.
reports() {
  local trace
  trace=$(LC_ALL=en_US.UTF-8 WINEDEBUG=-all,fixme+advapi,warn+eventlog,err+eventlog \
    timeout 120 wine "$exe" "$@" 2>&1 >/dev/null | tr -d '\r') || true
  sed -n -e 's/.*RegisterEventSourceW (\(.*\)): stub$/source \1/p' \
    -e 's/.*ReportEventW ([0-9A-Fa-f]*,\(0x[0-9a-f]*\),0x0000,\(0x[0-9a-f]*\),.*/type \1 event \2/p' \
    -e 's/.*:eventlog:ReportEventW //p' <<<"$trace"
}
expected='source (null),L"Pennrove"
type 0x0002 event 0x00000003
L"Outlook is not installed"
source (null),L"Pennrove"
type 0x0001 event 0x00000002
L"Could not find template file: C:\\\0141\00f3d\017a\\acme\\acme.htm"'
entries=$(reports '/PATH:C:\Łódź\acme')
[ "$entries" = "$expected" ] || fail "a run with a missing template reported to the event log: $entries"
entries=$(reports '/PATH:C:\Łódź\acme' '/PREVIEW:C:\preview')
[ -z "$entries" ] || fail "a preview reported to the event log: $entries"

# The installer holds exactly the zip's files.
installer=$work/first/$msi
extracted=$work/extracted
mkdir -p "$extracted"
msiextract -C "$extracted" "$installer" >/dev/null || fail "$msi cannot be read"
program_files=$extracted/Pennrove
diff -r "$unpacked" "$program_files" || fail "$msi holds other files than $zip (above)"

# Installed and uninstalled under Wine, as an administrator does it.
wine_msiexec() {
  timeout 300 cmake/wine-run.sh msiexec "$1" "Z:$(sed 's|/|\\|g' <<<"$installer")" /qn
}
installed=$WINEPREFIX/drive_c/Program\ Files/Pennrove
source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Pennrove'
event_source() { timeout 60 cmake/wine-run.sh reg query "$source_key" 2>/dev/null | tr -d '\r'; }
wine_msiexec /i || fail "msiexec /i $msi failed"
diff -r "$unpacked" "$installed" || fail "the installed files differ from $zip (above)"
registered=$(event_source) || fail "the installer did not register the event source"
grep -Eq 'EventMessageFile +REG_(EXPAND_)?SZ +C:\\Program Files\\Pennrove\\pennrove.exe$' <<<"$registered" ||
  fail "the event source names no message file C:\Program Files\Pennrove\pennrove.exe: $registered"
grep -Eq 'TypesSupported +REG_DWORD +0x7$' <<<"$registered" || fail "the event source lacks TypesSupported 7: $registered"
wine_msiexec /x || fail "msiexec /x $msi failed"
[ ! -e "$installed" ] || fail "uninstalling left $installed"
if event_source >/dev/null; then fail "uninstalling left the key $source_key"; fi

# Signed with a throwaway certificate of its own: the program (also inside the
# installer) and the installer verify against it, and the password shows nowhere.
signing=$work/signing
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Pennrove package test" \
  -addext extendedKeyUsage=codeSigning -keyout "$signing/key.pem" -out "$signing/cert.pem" 2>/dev/null
password="package test $$"
echo "$password" >"$signing/password"
openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/cert.pem" -out "$signing/sign.pfx" \
  -passout file:"$signing/password"
log=$(PENNROVE_DIST_DIR=$work/signed PENNROVE_SIGN_PFX=$signing/sign.pfx \
  PENNROVE_SIGN_PASSWORD_FILE=$signing/password bash -x scripts/package.sh 2>&1) || fail "signed packaging failed: $log"
if grep -qF "$password" <<<"$log"; then fail "signed packaging showed the password"; fi
unzip -q "$work/signed/$zip" pennrove.exe -d "$signing/zip"
mkdir -p "$signing/msi"
msiextract -C "$signing/msi" "$work/signed/$msi" >/dev/null
for file in "$signing/zip/pennrove.exe" "$signing/msi/Pennrove/pennrove.exe" "$work/signed/$msi"; do
  osslsigncode verify -CAfile "$signing/cert.pem" -in "$file" >/dev/null 2>&1 || fail "$file is not signed by the certificate"
done

echo "Package tests passed."
