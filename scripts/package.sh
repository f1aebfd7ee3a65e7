#!/usr/bin/env bash
# Makes the Windows package an administrator deploys: builds pennrove.exe for release
# (optimised, static, with its version resource and message table) in the Windows
# build folder, the one the Windows tests run in, and writes
# dist/pennrove-<version>-windows-x64.zip and the installer
# dist/pennrove-<version>-x64.msi, both holding pennrove.exe (stripped), the sample
# Pennrove.ini, the sample template acme\ and README.txt, made from README.md's parts
# for administrators. The version is the file VERSION's.
#
# Two runs from the same commit write the same bytes: the program holds no link time
# and no path of the machine that built it, the zip's entries have one time (the
# commit's, or SOURCE_DATE_EPOCH), a fixed order and fixed permissions, and the
# installer is settled the same way (scripts/write_msi.py).
#
# Signing: when PENNROVE_SIGN_PFX and PENNROVE_SIGN_PASSWORD_FILE name a PFX file and a
# file holding its password, pennrove.exe is signed before it is packed, and so is the
# installer (osslsigncode, SHA-256, signing time the package's). The password is only
# ever read from its file.
#
# It also writes dist/pennrove-<version>-outlook-addin.zip, the Outlook add-in for the
# clients that read no signature files (addin/make_addin.py): its manifest and files made
# for the base URL in PENNROVE_ADDIN_BASE_URL, else the placeholder in addin.config.json.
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
pfx=${PENNROVE_SIGN_PFX:-}
password_file=${PENNROVE_SIGN_PASSWORD_FILE:-}
if [ -n "$pfx$password_file" ]; then
  [ -n "$pfx" ] && [ -n "$password_file" ] ||
    { echo "ERROR: signing needs both PENNROVE_SIGN_PFX and PENNROVE_SIGN_PASSWORD_FILE" >&2; exit 1; }
  [ -r "$pfx" ] || { echo "ERROR: cannot read the PFX file $pfx" >&2; exit 1; }
  [ -r "$password_file" ] || { echo "ERROR: cannot read the password file $password_file" >&2; exit 1; }
fi
stamp=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}
# strip writes this time, not the current one, into the program's header.
export SOURCE_DATE_EPOCH=$stamp

# The Outlook add-in first: a mistyped base URL fails before the build.
addin_stage=$build/outlook-addin
addin=$dist/pennrove-$version-outlook-addin.zip
python3 addin/make_addin.py addin/addin.config.json "$addin_stage" "$version" "${PENNROVE_ADDIN_BASE_URL:-}"
mkdir -p "$dist"
python3 scripts/write_zip.py "$addin" "$addin_stage" "$stamp"
echo "Wrote $addin"

pennrove_configure windows "$build"
cmake --build "$build" -j"$jobs" --target pennrove

# Signs a file in place with the PFX, its password read from its file by osslsigncode
# itself, so that it never shows on a command line.
sign() {
  osslsigncode sign -pkcs12 "$pfx" -readpass "$password_file" -h sha256 -n Pennrove -time "$stamp" \
    -in "$1" -out "$1.signed" >/dev/null || { echo "ERROR: could not sign $1 with $pfx" >&2; exit 1; }
  mv "$1.signed" "$1"
}

# The package's contents, gathered in a folder of their own; README.txt made from
# README.md with the version filled in and CR LF line ends, for Notepad.
stage=$build/package
rm -rf "$stage"
mkdir -p "$stage" "$dist"
x86_64-w64-mingw32-strip -o "$stage/pennrove.exe" "$build/pennrove.exe"
[ -z "$pfx" ] || sign "$stage/pennrove.exe"
cp examples/Pennrove.ini "$stage/"
cp -R examples/acme "$stage/acme"
python3 scripts/readme_txt.py README.md "$version" >"$stage/README.txt"

package=$dist/pennrove-$version-windows-x64.zip
python3 scripts/write_zip.py "$package" "$stage" "$stamp"
echo "Wrote $package"

installer=$dist/pennrove-$version-x64.msi
python3 scripts/write_msi.py "$installer" "$stage" "$version" "$stamp"
[ -z "$pfx" ] || sign "$installer"
echo "Wrote $installer"
