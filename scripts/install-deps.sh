#!/usr/bin/env bash
# Installs the Debian packages that building and testing pennrove need (as root).
set -euo pipefail

packages=(
  cmake g++ make googletest libbenchmark-dev   # native build, tests, benchmarks
  libldap-dev slapd ldap-utils                 # directory client and the test directory server
  libkrb5-dev libsasl2-modules-gssapi-mit      # Kerberos: finding credentials, the SASL GSSAPI bind
  krb5-kdc krb5-admin-server krb5-user         # the test Kerberos realm (KDC, kadmin.local, kinit)
  libnss-wrapper                               # tests: a login name of another form for one process
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64  # Windows build
  wine wine64                                  # runs the Windows build's tests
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
