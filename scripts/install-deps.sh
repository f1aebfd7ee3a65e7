#!/usr/bin/env bash
# Installs the Debian packages that building and testing pennrove need (as root).
set -euo pipefail

packages=(
  cmake g++ make googletest libbenchmark-dev   # native build, tests, benchmarks
  libldap-dev slapd ldap-utils                 # directory client and the test directory server
  libkrb5-dev libsasl2-modules-gssapi-mit      # Kerberos: finding credentials, the SASL GSSAPI bind
  libsasl2-dev                                 # SASL: choosing the plug-ins it loads
  krb5-kdc krb5-admin-server krb5-user         # the test Kerberos realm (KDC, kadmin.local, kinit)
  libnss-wrapper                               # tests: a login name of another form for one process
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64  # Windows build
  wine wine64                                  # runs the Windows build's tests
  python3 unzip                                # writes and checks the Windows package
  dpkg-dev lintian desktop-file-utils man-db   # builds and checks the Debian package
  msitools wixl osslsigncode openssl           # the installer (wixl, msibuild), signing and its test
  clang libclang-rt-14-dev                     # fuzz targets (libFuzzer and the sanitizers)
  locales                                      # the locales below
  strace                                       # tests: updates killed at each step
  samba                                        # tests: a real Active Directory domain controller
  thunderbird                                  # tests: the real client reads its profiles back
  chromium nginx                               # the Outlook add-in's page in a browser, served over HTTPS
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q "${missing[@]}"  # with recommends, as tested
fi

# Wine takes the ANSI code page of its programs from the locale it runs in: en_US gives
# 1252, which the Windows tests run in; pl_PL gives 1250 and ru_RU 1251. Each is
# generated once, when missing.
for locale in en_US pl_PL ru_RU; do
  locale -a 2>/dev/null | grep -qx "$locale.utf8" || "${as_root[@]}" localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
done
