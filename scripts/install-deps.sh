#!/usr/bin/env bash
# Installs the Debian packages that building and testing pennrove need (as root).
set -euo pipefail

packages=(
  cmake g++ make googletest libbenchmark-dev   # native build, tests, benchmarks
  libldap-dev slapd ldap-utils                 # directory client and the test directory server
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64  # Windows build
  wine wine64                                  # runs the Windows build's tests
  python3 unzip                                # writes and checks the Windows package
  clang libclang-rt-14-dev                     # fuzz targets (libFuzzer and the sanitizers)
  locales                                      # the locales below
)

# The Windows tests run under Wine with the ANSI code pages 1252, 1250 and 1251, which
# Wine takes from these locales.
make_locales() {
  local locale
  for locale in en_US pl_PL ru_RU; do
    locale -a 2>/dev/null | grep -qix "$locale.utf-\?8" && continue
    "${as_root[@]}" localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  done
}

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if [ ${#missing[@]} -eq 0 ]; then
  make_locales
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${missing[@]}"  # with recommends, as tested
make_locales
