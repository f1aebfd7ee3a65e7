#!/usr/bin/env bash
# Checks the Windows package as an administrator receives it, and the Debian package
# (tests/deb_package_test.sh, first of all). Packages twice, into
# temporary folders: once from the Windows build folder the tests ran in, once from a
# fresh build in another folder, so that equal zips and installers show that the
# programs, the zip and the installer are reproducible. Then checks, from the zip: its
# list of files and their contents (the samples in Samples, none of them where a run
# would read it, the Group Policy templates in PolicyDefinitions, well-formed and each
# policy naming one value of pennrove's policy key), that README.txt is README.md's
# administrator parts as made now and has CR LF line ends, that both programs are
# stripped, import only DLLs of Windows itself, carry a version resource naming the
# version in the file VERSION and an application manifest; that pennrove.exe has the
# message table of its event source, prints its usage text under Wine and reports its
# ERROR and WARNING lines to the event log there (but not in a preview), and that
# pennrovew.exe is a windows-subsystem program that prints nothing, ends as pennrove.exe
# does and reports the same entries. From the installer: that it holds the zip's files,
# the programs' versions, a support link and no "Change"; that under Wine it installs
# them and the event source, records where; that an upgrade to a version built here
# with its last number raised goes to the same folder and keeps the administrator's
# Pennrove.ini there, which uninstalling keeps too while removing the rest. Last, a
# packaging signed with a throwaway certificate, whose programs and installer must
# verify against it, time-stamped by a time-stamp server of the test's own.
#
# PENNROVE_PACKAGE_BUILD_DIR names the Windows build folder (default build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
work=$(mktemp -d /tmp/pennrove-package.XXXXXX)
mingw=x86_64-w64-mingw32

# The program runs in the Windows test suite's Wine prefix (made on first use).
export PENNROVE_BUILD_DIR=${PENNROVE_PACKAGE_BUILD_DIR:-$source/build/windows}
export WINEPREFIX=$PENNROVE_BUILD_DIR/wine
timestamps_pid=
cleanup() {
  [ -z "$timestamps_pid" ] || { kill "$timestamps_pid" 2>/dev/null; wait "$timestamps_pid" 2>/dev/null; } || true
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
PENNROVE_DIST_DIR=$work/first PENNROVE_PACKAGE_BUILD_DIR=$PENNROVE_BUILD_DIR bash scripts/package.sh
if [ -z "$second" ]; then
  second=$work/second
  PENNROVE_DIST_DIR=$second PENNROVE_PACKAGE_BUILD_DIR=$work/build bash scripts/package.sh
fi
cmp "$work/first/$zip" "$second/$zip" || fail "two packagings of one commit differ"
cmp "$work/first/$msi" "$second/$msi" || fail "two installers of one commit differ"

# The Debian package, for Linux desks.
deb=pennrove_${version}_amd64.deb
bash tests/deb_package_test.sh "$work/first/$deb" "$PENNROVE_BUILD_DIR/deb" "$second/$deb"

# The next version, to upgrade to: a copy of the sources with the last number of VERSION
# raised, packaged by its own scripts/package.sh in folders of its own.
IFS=. read -r major minor patch <<<"$version"
next_version=$major.$minor.$((patch + 1))
next_source=$work/next-source
mkdir -p "$next_source"
tar -C "$source" --exclude=./.git --exclude=./build --exclude=./dist -c . | tar -x -C "$next_source"
echo "$next_version" >"$next_source/VERSION"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 315532800) PENNROVE_DIST_DIR=$work/next PENNROVE_PACKAGE_DEB=no \
  PENNROVE_PACKAGE_BUILD_DIR=$work/next-build bash "$next_source/scripts/package.sh" >"$work/next.log" 2>&1 ||
  { cat "$work/next.log" >&2; fail "packaging version $next_version failed"; }
next_installer=$work/next/pennrove-$next_version-x64.msi
next_unpacked=$work/next-unpacked
unzip -q "$work/next/pennrove-$next_version-windows-x64.zip" -d "$next_unpacked"

package=$work/first/$zip
unzip -tq "$package" >/dev/null || fail "$zip is damaged"

# The zip holds the programs, README.txt, every sample of examples/ in Samples (its
# Pennrove.ini renamed, so that no run takes the sample's values for defaults) and the
# Group Policy templates, nothing else.
layout=$work/layout
mkdir -p "$layout/Samples" "$layout/PolicyDefinitions/en-US"
cp -R examples/. "$layout/Samples/"
rm "$layout/Samples/.gitattributes"
mv "$layout/Samples/Pennrove.ini" "$layout/Samples/Pennrove.ini.sample"
cp packaging/pennrove.admx "$layout/PolicyDefinitions/"
cp packaging/en-US/pennrove.adml "$layout/PolicyDefinitions/en-US/"
expected=$( (printf '%s\n' pennrove.exe pennrovew.exe README.txt
             cd "$layout" && find Samples PolicyDefinitions -type d -printf '%p/\n' -o -print) | LC_ALL=C sort)
actual=$(unzip -Z1 "$package" | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "$zip holds other files than expected (above: - expected, + found)"
fi
unpacked=$work/unpacked
unzip -q "$package" -d "$unpacked"
for folder in Samples PolicyDefinitions; do
  diff -r "$layout/$folder" "$unpacked/$folder" || fail "$folder differs from the sources (above)"
done

# The policy templates: well-formed, and each policy one value of this table, for the
# machine (HKLM) and the user (HKCU) alike.
policy_values=(PATH=text RULES=text DOMAIN=text SEARCH=text PROFILE=text
               APPLY=dword REPLY=dword FORCE=dword NOCLOSE=dword)
python3 tests/tools/package_check.py policies "$unpacked/PolicyDefinitions/pennrove.admx" \
  "$unpacked/PolicyDefinitions/en-US/pennrove.adml" 'Software\Policies\Tamsworth\Pennrove' "${policy_values[@]}" ||
  fail "the Group Policy templates do not hold (above)"

readme=$unpacked/README.txt
grep -q "Version $version" "$readme" || fail "README.txt does not name version $version"
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "README.txt has lines without CR LF"
# One source: README.txt is what README.md's parts for administrators make now.
cmp "$readme" <(python3 scripts/readme_txt.py README.md "$version") ||
  fail "README.txt differs from README.md's administrator parts: run scripts/package.sh again"
for section in "Switches" "Deploying by Group Policy" "Deploying by Intune" "The first logon" "The event log"; do
  grep -qx "$section"$'\r' "$readme" || fail "README.txt has no section $section"
done

# Both programs: stripped, Windows' own DLLs only, the version resource of their own name
# and the application manifest; pennrovew.exe for the windows subsystem, opening no
# console.
for program in pennrove pennrovew; do
  exe=$unpacked/$program.exe
  $mingw-objdump -t "$exe" | grep -qx 'no symbols' || fail "$program.exe is not stripped"
  if $mingw-objdump -h "$exe" | grep -q '\.debug'; then fail "$program.exe has debug sections"; fi
  cmake -DOBJDUMP=$mingw-objdump -DEXECUTABLE="$exe" -P tests/win32/check_system_dlls.cmake >/dev/null
  # The version resource, read back as a resource script.
  resource=$($mingw-windres -i "$exe" -O rc) || fail "$program.exe has no resources"
  for line in "FILEVERSION $major, $minor, $patch, 0" "PRODUCTVERSION $major, $minor, $patch, 0" \
      "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
      "VALUE \"ProductName\", \"Pennrove\"" "VALUE \"FileDescription\", \"Pennrove" \
      "VALUE \"OriginalFilename\", \"$program.exe\""; do
    grep -qF "$line" <<<"$resource" || fail "the version resource of $program.exe lacks: $line"
  done
  python3 tests/tools/package_check.py manifest "$exe" || fail "the manifest of $program.exe does not hold (above)"
done
exe=$unpacked/pennrove.exe
windowless=$unpacked/pennrovew.exe
grep -q 'RT_MESSAGETABLE' <<<"$($mingw-windres -i "$exe" -O rc)" || fail "pennrove.exe has no message table for its event source"
grep -Eq '^Subsystem.*\(Windows CUI\)' <<<"$($mingw-objdump -p "$exe")" || fail "pennrove.exe is no console program"
grep -Eq '^Subsystem.*\(Windows GUI\)' <<<"$($mingw-objdump -p "$windowless")" ||
  fail "pennrovew.exe is not built for the windows subsystem"

status=0
output=$(timeout 300 cmake/wine-run.sh "$exe" '/?' | tr -d '\r') || status=$?
[ "$status" -eq 0 ] || fail "pennrove.exe /? under Wine ended with $status: $output"
banner="Tamsworth's Pennrove - Outlook Signature Updater
Version $major.$minor - Copyright (c) Tamsworth. All rights reserved.

USAGE: Pennrove "
[[ "$output" == "$banner"* ]] || fail "pennrove.exe /? under Wine printed: $output"

# pennrovew.exe prints none of its lines, on standard output or the error stream, and
# ends as pennrove.exe does: after the usage text, after a removal that prints its
# lines, and after an error.
for run in "0 /?" "0 /DELETE:pennrove-package-test" '1 /PATH:C:\Łódź\acme'; do
  read -r expected_status arguments <<<"$run"
  status=0
  cmake/wine-run.sh "$exe" "$arguments" >/dev/null 2>&1 || status=$?
  [ "$status" -eq "$expected_status" ] || fail "pennrove.exe $arguments ended with $status, not $expected_status"
  status=0
  output=$(timeout 300 cmake/wine-run.sh "$windowless" "$arguments" 2>&1) || status=$?
  [ "$status" -eq "$expected_status" ] || fail "pennrovew.exe $arguments ended with $status, not $expected_status"
  [ -z "$output" ] || fail "pennrovew.exe $arguments printed: $output"
done

# Every ERROR and WARNING line is an entry of the source Pennrove, of its type and
# its kind's event identifier, with the line's text, letters beyond ASCII kept, and the
# run ends with its closing entry; a preview writes none. Wine keeps no entry to read back, but traces each report (type, identifier,
# text with characters beyond ASCII as \hhhh), which is read here.
reports() {
  local trace program=$1
  shift
  trace=$(LC_ALL=en_US.UTF-8 WINEDEBUG=-all,fixme+advapi,warn+eventlog,err+eventlog \
    timeout 120 wine "$program" "$@" 2>&1 >/dev/null | tr -d '\r') || true
  sed -n -e 's/.*RegisterEventSourceW (\(.*\)): stub$/source \1/p' \
    -e 's/.*ReportEventW ([0-9A-Fa-f]*,\(0x[0-9a-f]*\),0x0000,\(0x[0-9a-f]*\),.*/type \1 event \2/p' \
    -e 's/.*:eventlog:ReportEventW //p' <<<"$trace"
}
# Each names the user; the run's closing entry (Information, event 100) is traced
# without its text.
user=$(id -un)
expected='source (null),L"Pennrove"
type 0x0002 event 0x00000070
L"Outlook is not installed (user '$user')"
source (null),L"Pennrove"
type 0x0001 event 0x00000067
L"Could not find template file: C:\\\0141\00f3d\017a\\acme\\acme.htm (user '$user')"
source (null),L"Pennrove"
type 0x0004 event 0x00000064'
for program in "$exe" "$windowless"; do
  entries=$(reports "$program" '/PATH:C:\Łódź\acme')
  [ "$entries" = "$expected" ] || fail "a run of ${program##*/} with a missing template reported to the event log: $entries"
  entries=$(reports "$program" '/PATH:C:\Łódź\acme' '/PREVIEW:C:\preview')
  [ -z "$entries" ] || fail "a preview of ${program##*/} reported to the event log: $entries"
done

# The installer holds exactly the zip's files; its File table the programs' versions (by
# which Windows Installer replaces them); Add or Remove Programs gets a support link and
# no "Change", as there is nothing to change.
installer=$work/first/$msi
extracted=$work/extracted
mkdir -p "$extracted"
msiextract -C "$extracted" "$installer" >/dev/null || fail "$msi cannot be read"
program_files=$extracted/Pennrove
diff -r "$unpacked" "$program_files" || fail "$msi holds other files than $zip (above)"
table() { msiinfo export "$1" "$2" | tr -d '\r'; }
files=$(table "$installer" File)
for program in pennrove pennrovew; do
  # File, Component_, FileName, FileSize, Version
  grep -Eq "^$program\.exe\s[^[:space:]]+\s$program\.exe\s[0-9]+\s$major\.$minor\.$patch\.0\s" <<<"$files" ||
    fail "the File table gives $program.exe no version $major.$minor.$patch.0: $(grep "^$program" <<<"$files")"
done
properties=$(table "$installer" Property)
property() { sed -n "s/^$1\t//p" <<<"$2"; }
[ "$(property ARPNOMODIFY "$properties")" = 1 ] || fail "$msi offers to change the installation (no ARPNOMODIFY)"
help_link=$(property ARPHELPLINK "$properties")
[[ "$help_link" =~ ^https?://[^[:space:]]+$ ]] || fail "$msi has no support link: ARPHELPLINK $help_link"
product=$(property ProductCode "$properties")
next_product=$(property ProductCode "$(table "$next_installer" Property)")
[ -n "$product" ] && [ "$product" != "$next_product" ] || fail "versions $version and $next_version share the product code $product"

# Installed, upgraded and uninstalled under Wine, as an administrator does it.
wine_msiexec() {
  local action=$1 file=$2
  shift 2
  timeout 300 cmake/wine-run.sh msiexec "$action" "Z:$(sed 's|/|\\|g' <<<"$file")" /qn "$@"
}
wine_reg() { timeout 60 cmake/wine-run.sh reg query "$1" 2>/dev/null | tr -d '\r'; }
installed=$WINEPREFIX/drive_c/Program\ Files/Pennrove
source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Pennrove'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The event source names the program in the folder given, Add or Remove Programs the
# folder itself, the support link and no "Change".
check_installed() {
  local folder=$1 code=$2 registered entry
  registered=$(wine_reg "$source_key") || fail "the installer did not register the event source"
  grep -Fxq "    EventMessageFile    REG_SZ    ${folder}pennrove.exe" <<<"$registered" ||
    grep -Fxq "    EventMessageFile    REG_EXPAND_SZ    ${folder}pennrove.exe" <<<"$registered" ||
    fail "the event source names no message file ${folder}pennrove.exe: $registered"
  grep -Eq 'TypesSupported +REG_DWORD +0x7$' <<<"$registered" || fail "the event source lacks TypesSupported 7: $registered"
  entry=$(wine_reg "$uninstall_key\\$code") || fail "Add or Remove Programs has no entry $code"
  grep -Fxq "    InstallLocation    REG_SZ    $folder" <<<"$entry" || fail "the entry $code names no InstallLocation $folder: $entry"
  grep -Eq '^ +NoModify +REG_DWORD +0x1$' <<<"$entry" || fail "the entry $code offers a Change: $entry"
  grep -Fxq "    HelpLink    REG_SZ    $help_link" <<<"$entry" || fail "the entry $code has no HelpLink $help_link: $entry"
}
wine_msiexec /i "$installer" || fail "msiexec /i $msi failed"
diff -r "$unpacked" "$installed" || fail "the installed files differ from $zip (above)"
check_installed 'C:\Program Files\Pennrove\' "$product"

# The administrator's own defaults file beside the program: no part of the product, so
# an upgrade and uninstalling leave it as it is.
printf '[DefaultValues]\r\ncompany=Tamsworth Estates\r\ntelephoneNumber="+44 1632 960000"\r\n' >"$installed/Pennrove.ini"
cp "$installed/Pennrove.ini" "$work/admin.ini"
wine_msiexec /i "$next_installer" || fail "upgrading to $next_version failed"
diff -r -x Pennrove.ini "$next_unpacked" "$installed" || fail "the upgraded files differ from version $next_version's (above)"
cmp "$work/admin.ini" "$installed/Pennrove.ini" || fail "upgrading to $next_version changed the administrator's Pennrove.ini"
if wine_reg "$uninstall_key\\$product" >/dev/null; then fail "the upgrade left version $version installed"; fi
check_installed 'C:\Program Files\Pennrove\' "$next_product"
wine_msiexec /x "$next_installer" || fail "msiexec /x of version $next_version failed"
[ "$(ls -A "$installed")" = Pennrove.ini ] || fail "uninstalling left in $installed: $(ls -A "$installed")"
cmp "$work/admin.ini" "$installed/Pennrove.ini" || fail "uninstalling changed the administrator's Pennrove.ini"
if wine_reg "$source_key" >/dev/null; then fail "uninstalling left the key $source_key"; fi
if wine_reg "$uninstall_key\\$next_product" >/dev/null; then fail "uninstalling left the entry $next_product"; fi
rm -r "$installed"

# INSTALLDIR puts it elsewhere; an upgrade without it goes to the same folder.
tools=$WINEPREFIX/drive_c/Tools
wine_msiexec /i "$installer" 'INSTALLDIR=C:\Tools\Pennrove' || fail "msiexec /i $msi INSTALLDIR=C:\Tools\Pennrove failed"
diff -r "$unpacked" "$tools/Pennrove" || fail "the files installed in C:\Tools\Pennrove differ from $zip (above)"
check_installed 'C:\Tools\Pennrove\' "$product"
wine_msiexec /i "$next_installer" || fail "upgrading C:\Tools\Pennrove to $next_version failed"
diff -r "$next_unpacked" "$tools/Pennrove" || fail "the upgrade did not replace the files in C:\Tools\Pennrove (above)"
[ ! -e "$installed" ] || fail "the upgrade of C:\Tools\Pennrove installed in Program Files"
check_installed 'C:\Tools\Pennrove\' "$next_product"
wine_msiexec /x "$next_installer" || fail "msiexec /x of version $next_version in C:\Tools\Pennrove failed"
[ ! -e "$tools/Pennrove" ] || fail "uninstalling left $tools/Pennrove"
rm -rf "$tools"

# Signed with a throwaway certificate of its own and time-stamped by a throwaway
# time-stamp server on loopback: the programs (also inside the installer) and the
# installer verify against the two, and the password shows nowhere. The support link
# is the one given.
signing=$work/signing
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Pennrove package test" \
  -addext extendedKeyUsage=codeSigning -keyout "$signing/key.pem" -out "$signing/cert.pem" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Pennrove package test time stamps" \
  -addext extendedKeyUsage=critical,timeStamping -keyout "$signing/tsa.key" -out "$signing/tsa.pem" 2>/dev/null
password="package test $$"
echo "$password" >"$signing/password"
openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/cert.pem" -out "$signing/sign.pfx" \
  -passout file:"$signing/password"
coproc timestamps { exec python3 tests/tools/timestamp_server.py "$signing" "$signing/tsa.pem" "$signing/tsa.key"; }
timestamps_pid=$timestamps_PID
read -r timestamp_url <&"${timestamps[0]}" || fail "the time-stamp server did not start"
help_link=https://help.corp.example/pennrove
log=$(PENNROVE_DIST_DIR=$work/signed PENNROVE_PACKAGE_BUILD_DIR=$PENNROVE_BUILD_DIR PENNROVE_SIGN_PFX=$signing/sign.pfx \
  PENNROVE_SIGN_PASSWORD_FILE=$signing/password PENNROVE_TIMESTAMP_URL=$timestamp_url PENNROVE_HELP_URL=$help_link \
  bash -x scripts/package.sh 2>&1) || fail "signed packaging failed: $log"
if grep -qF "$password" <<<"$log"; then fail "signed packaging showed the password"; fi
unzip -q "$work/signed/$zip" pennrove.exe pennrovew.exe -d "$signing/zip"
mkdir -p "$signing/msi"
msiextract -C "$signing/msi" "$work/signed/$msi" >/dev/null
for file in "$signing"/zip/pennrove{,w}.exe "$signing"/msi/Pennrove/pennrove{,w}.exe "$work/signed/$msi"; do
  verified=$(osslsigncode verify -CAfile "$signing/cert.pem" -TSA-CAfile "$signing/tsa.pem" -in "$file" 2>&1) ||
    fail "$file is not signed by the certificate: $verified"
  grep -qx 'Timestamp Server Signature verification: ok' <<<"$verified" || fail "$file has no valid time stamp: $verified"
done
[ "$(property ARPHELPLINK "$(table "$work/signed/$msi" Property)")" = "$help_link" ] ||
  fail "PENNROVE_HELP_URL did not become the installer's support link"

echo "Package tests passed."
