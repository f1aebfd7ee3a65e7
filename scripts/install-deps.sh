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
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${missing[@]}"  # with recommends, as tested
