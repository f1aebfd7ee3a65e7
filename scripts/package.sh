#!/usr/bin/env bash
# Makes the Windows package an administrator deploys: builds pennrove.exe and
# pennrovew.exe (the same program without a console window, for scheduled tasks) for
# release (optimised, static, with their version resources and application manifest,
# pennrove.exe with the message table) in the Windows build folder, the one the Windows
# tests run in, and writes dist/pennrove-<version>-windows-x64.zip and the installer
# dist/pennrove-<version>-x64.msi. Both hold the two programs (stripped), README.txt,
# made from README.md's parts for administrators, the folder Samples (the sample
# templates and rules file of examples/, and its Pennrove.ini as Pennrove.ini.sample,
# which no run reads) and the folder PolicyDefinitions (the Group Policy templates of
# packaging/). The version is the file VERSION's.
#
# Two runs from the same commit write the same bytes: the programs hold no link time
# and no path of the machine that built them, the zip's entries have one time (the
# commit's, or SOURCE_DATE_EPOCH), a fixed order and fixed permissions, and the
# installer is settled the same way (scripts/write_msi.py).
#
# Signing: when PENNROVE_SIGN_PFX and PENNROVE_SIGN_PASSWORD_FILE name a PFX file and a
# file holding its password, the programs are signed before they are packed, and so is
# the installer (osslsigncode, SHA-256, signing time the package's). The password is
# only ever read from its file. With PENNROVE_TIMESTAMP_URL naming an RFC 3161 time-stamp
# server, each signature is also time-stamped there, so that it stays valid after the
# certificate expires (a time-stamped package differs from run to run by its stamps).
#
# PENNROVE_HELP_URL is the support link the installer shows in Add or Remove Programs
# (default: a placeholder at example.com).
#
# It also writes dist/pennrove-<version>-outlook-addin.zip, the Outlook add-in for the
# clients that read no signature files (addin/make_addin.py): its manifest and files made
# for the base URL in PENNROVE_ADDIN_BASE_URL, else the placeholder in addin.config.json.
#
# Last, it writes the Debian package for Linux desks, dist/pennrove_<version>_amd64.deb
# (scripts/package_deb.sh), from a native build in the folder deb of the package build
# folder; PENNROVE_PACKAGE_DEB=no leaves it out.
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
timestamp_url=${PENNROVE_TIMESTAMP_URL:-}
if [ -n "$timestamp_url" ] && [ -z "$pfx" ]; then
  echo "ERROR: PENNROVE_TIMESTAMP_URL time-stamps signatures: it needs PENNROVE_SIGN_PFX" >&2
  exit 1
fi
help_url=${PENNROVE_HELP_URL:-https://www.example.com/pennrove/help}
[[ "$help_url" =~ ^https?://[^[:space:]\"\'\<\>]+$ ]] ||
  { echo "ERROR: PENNROVE_HELP_URL is no http:// or https:// address: $help_url" >&2; exit 1; }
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
cmake --build "$build" -j"$jobs" --target pennrove pennrovew

# Signs a file in place with the PFX, its password read from its file by osslsigncode
# itself, so that it never shows on a command line.
# With a time-stamp server, its RFC 3161 stamp goes into each signature.
sign() {
  local stamping=()
  [ -z "$timestamp_url" ] || stamping=(-ts "$timestamp_url")
  osslsigncode sign -pkcs12 "$pfx" -readpass "$password_file" -h sha256 -n Pennrove -time "$stamp" \
    "${stamping[@]}" -in "$1" -out "$1.signed" >/dev/null ||
    { echo "ERROR: could not sign $1 with $pfx${timestamp_url:+ and the time-stamp server $timestamp_url}" >&2; exit 1; }
  mv "$1.signed" "$1"
}

# The package's contents, gathered in a folder of their own; README.txt made from
# README.md with the version filled in and CR LF line ends, for Notepad.
stage=$build/package
rm -rf "$stage"
mkdir -p "$stage" "$dist"
for program in pennrove pennrovew; do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/$program.exe"
  [ -z "$pfx" ] || sign "$stage/$program.exe"
done
python3 scripts/readme_txt.py README.md "$version" >"$stage/README.txt"
# Every sample of examples/; its Pennrove.ini under another name, so that a copy of the
# folder's contents next to the program sets no defaults until an administrator says so.
mkdir -p "$stage/Samples"
for sample in examples/*; do
  case ${sample##*/} in
    Pennrove.ini) cp "$sample" "$stage/Samples/Pennrove.ini.sample" ;;
    *) cp -R "$sample" "$stage/Samples/" ;;
  esac
done
mkdir -p "$stage/PolicyDefinitions/en-US"
cp packaging/pennrove.admx "$stage/PolicyDefinitions/"
cp packaging/en-US/pennrove.adml "$stage/PolicyDefinitions/en-US/"

package=$dist/pennrove-$version-windows-x64.zip
python3 scripts/write_zip.py "$package" "$stage" "$stamp"
echo "Wrote $package"

installer=$dist/pennrove-$version-x64.msi
python3 scripts/write_msi.py "$installer" "$stage" "$version" "$stamp" "$help_url"
[ -z "$pfx" ] || sign "$installer"
# The product code, one per version, is what Intune's detection rule and msiexec /x name.
product=$(msiinfo export "$installer" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
echo "Wrote $installer (product code $product)"

if [ "${PENNROVE_PACKAGE_DEB:-yes}" != no ]; then
  PENNROVE_DEB_BUILD_DIR=$build/deb PENNROVE_DIST_DIR=$dist PENNROVE_JOBS=$jobs bash scripts/package_deb.sh
fi
