#!/usr/bin/env bash
# Checks the Debian package as an administrator of Linux desks receives it.
# Usage: deb_package_test.sh <package> <its build folder> [<the same package built apart>]
# The two packages must be equal (one commit gives the same bytes). Then: lintian finds
# no error (its warnings are printed); the control file names the version, the
# libraries and the conffiles; the package holds exactly the expected files; its man
# page renders without a warning and names every switch the program knows; installed
# with dpkg into a throwaway root, every file verifies and the program prints its
# version. With the throwaway root's /etc/pennrove laid over the machine's /etc (an
# overlay in a mount namespace of the test's own), against the test directory: the
# shipped defaults file sets no value, an administrator's value in it fills a
# placeholder, a Pennrove.ini next to the program wins over it, the shipped policy
# file sets nothing and a value added to it stands in for a switch, and the autostart
# entry's command, valid as a desktop entry, runs: with the shipped rules file it
# deploys nothing and ends well; with a rules file naming the installed sample it gives
# a Thunderbird identity of the user the signature, and never speaks of Outlook.
set -euo pipefail
cd "$(dirname "$0")/.."
package=$(realpath "$1")
build=$2
second=${3:-}
work=$(mktemp -d /tmp/pennrove-deb.XXXXXX)
directory_pid=
cleanup() {
  if [ -n "$directory_pid" ]; then
    kill "$directory_pid" 2>/dev/null || true
    wait "$directory_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "ERROR: $*" >&2
  exit 1
}
read -r version <VERSION

[ -z "$second" ] || cmp "$package" "$second" || fail "two Debian packagings of one commit differ"

# Errors fail; warnings and the rest are shown.
lint=$(lintian --fail-on error --info "$package" 2>&1) || fail "lintian finds errors in ${package##*/}: $lint"
grep -v '^running with root privileges' <<<"$lint" | grep -E '^[EWI]:' || true

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = pennrove ] || fail "the package is named $(field Package)"
[ "$(field Version)" = "$version" ] || fail "the package has version $(field Version), VERSION says $version"
[ "$(field Architecture)" = amd64 ] || fail "the package is for $(field Architecture)"
for library in libc6 libldap libkrb5 libsasl2; do
  grep -q "$library" <<<"$(field Depends)" || fail "the package does not depend on $library: $(field Depends)"
done

# Exactly these files: the program, its man page, the documents, the samples of
# examples/ and the site's settings, which are the conffiles.
dpkg-deb -e "$package" "$work/control"
conffiles='/etc/pennrove/Pennrove.ini
/etc/pennrove/policy.ini
/etc/pennrove/rules.ini
/etc/xdg/autostart/pennrove.desktop'
[ "$(LC_ALL=C sort "$work/control/conffiles")" = "$conffiles" ] ||
  fail "the conffiles are: $(cat "$work/control/conffiles")"
expected=$( (printf '%s\n' "$conffiles" /usr/bin/pennrove /usr/share/man/man1/pennrove.1.gz \
               /usr/share/doc/pennrove/copyright /usr/share/doc/pennrove/changelog.gz
             cd examples && find . -type f ! -name .gitattributes -printf '/usr/share/doc/pennrove/examples/%P\n') |
           LC_ALL=C sort)
actual=$(dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | sed 's|^\./|/|' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the package holds other files than expected (above: - expected, + found)"
fi

# Installed into a throwaway root by dpkg itself (the libraries are the machine's).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$package" >"$work/dpkg.log" 2>&1 ||
  fail "dpkg could not install ${package##*/}: $(cat "$work/dpkg.log")"
listed=$(dpkg --root="$root" -L pennrove | while read -r path; do [ -d "$root$path" ] || echo "$path"; done |
         LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "dpkg lists other installed files: $listed"
verified=$(dpkg --root="$root" --verify pennrove 2>&1) || fail "installed files do not verify: $verified"
[ -z "$verified" ] || fail "installed files do not verify: $verified"
samples=$root/usr/share/doc/pennrove/examples
diff -r -x .gitattributes examples "$samples" || fail "the installed samples differ from examples/ (above)"
program=$root/usr/bin/pennrove
output=$("$program" --version) || fail "the installed program --version ended with $?: $output"
grep -qx "Version $version" <<<"$output" || fail "the installed program --version printed: $output"

# The man page: no warning from man's own check, and every switch of the program.
manual=$root/usr/share/man/man1/pennrove.1.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null) || true
[ -z "$warnings" ] || fail "the man page has warnings: $warnings"
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$manual" 2>/dev/null | sed 's/.\x08//g')
switches=$(grep -o '{"[A-Z-]*", \(true\|false\)}' src/main/run_options.cpp | sed 's/^{"\([A-Z-]*\)".*/\1/')
[ "$(wc -l <<<"$switches")" -ge 10 ] || fail "cannot read the switches from src/main/run_options.cpp"
for switch in $switches; do
  grep -q "/$switch" <<<"$rendered" || fail "the man page does not name /$switch"
done
for file in $conffiles; do
  grep -qF "$file" <<<"$rendered" || fail "the man page does not name $file"
done

# The autostart entry: a valid desktop entry whose command runs the installed program.
desktop=$root/etc/xdg/autostart/pennrove.desktop
checked=$(desktop-file-validate "$desktop" 2>&1) || fail "the autostart entry is no valid desktop entry: $checked"
command=$(sed -n 's/^Exec=//p' "$desktop")
read -r -a autostart <<<"$command"
[ "${autostart[0]}" = pennrove ] || fail "the autostart entry runs ${autostart[0]}, not pennrove"

# The runs: the throwaway root's settings folder in place of the machine's /etc/pennrove,
# in a mount namespace of their own, against the test directory, in a throwaway home.
cmake --build "$build" -j"${PENNROVE_JOBS:-$(nproc)}" --target pennrove_test_directory >"$work/build.log" 2>&1 ||
  fail "cannot build the test directory: $(tail -20 "$work/build.log")"
coproc directory { exec "$build/tests/pennrove_test_directory"; }
directory_pid=$directory_PID
read -r -t 120 address _ <&"${directory[0]}" || fail "the test directory did not start"
upper=$work/etc-upper
mkdir -p "$upper" "$work/etc-work"
cp -R "$root/etc/pennrove" "$upper/"
home=$work/home
# Runs a command there, in the home as it is.
in_site() {
  HOME=$home XDG_DATA_HOME=$home/data unshare --mount --propagation private sh -c \
    'mount -t overlay overlay -o "lowerdir=/etc,upperdir=$0,workdir=$1" /etc && shift && exec "$@"' \
    "$upper" "$work/etc-work" "$@"
}
# The same in a fresh home.
site() {
  rm -rf "$home" "$work/preview"
  mkdir -p "$home"
  in_site "$@"
}
site true || fail "cannot lay the settings folder over /etc in a mount namespace (unshare, overlay)"
preview() { site "$program" "/PATH:$samples/acme" "/DOMAIN:$address" "/PREVIEW:$work/preview" 2>&1; }
# The current user's entry has no postalCode; the sample's template asks for it.
cases=("|%postalCode% =   (from empty)"
       "/etc|%postalCode% = ETC 1  (from defaults)"
       "/usr/bin|%postalCode% = BESIDE 2  (from defaults)")
for case in "${cases[@]}"; do
  where=${case%%|*}
  line=${case#*|}
  case $where in
    /etc) printf 'postalCode=ETC 1\n' >>"$upper/pennrove/Pennrove.ini" ;;
    /usr/bin) printf '[DefaultValues]\npostalCode=BESIDE 2\n' >"$root/usr/bin/Pennrove.ini" ;;
  esac
  output=$(preview) || fail "a preview with the defaults file in ${where:-the package} failed: $output"
  grep -qxF "$line" <<<"$output" || fail "a preview with the defaults file in ${where:-the package} lacks \"$line\": $output"
  grep -q 'Acme Ltd' <<<"$output" && fail "a preview took the sample's values: $output"
done
rm "$root/usr/bin/Pennrove.ini"
cp "$root/etc/pennrove/Pennrove.ini" "$upper/pennrove/Pennrove.ini"

# The shipped policy file sets nothing; a value added to it stands in for a switch.
output=$(preview) || fail "a preview with the shipped policy file failed: $output"
grep -q -e 'from machine policy' -e '^WARNING: .*[Pp]olicy' <<<"$output" &&
  fail "the shipped policy file gave a setting or a warning: $output"
printf 'DOMAIN=%s\n' "$address" >>"$upper/pennrove/policy.ini"
output=$(site "$program" "/PATH:$samples/acme" "/PREVIEW:$work/preview" 2>&1) ||
  fail "a preview with a domain by policy failed: $output"
grep -qxF "/DOMAIN:$address  (from machine policy)" <<<"$output" && grep -qxF "Connecting to $address" <<<"$output" ||
  fail "the policy file's DOMAIN did not stand in for /DOMAIN: $output"
cp "$root/etc/pennrove/policy.ini" "$upper/pennrove/policy.ini"

# The login run with the shipped rules file: nothing applies, and that is no failure.
output=$(site "$program" "${autostart[@]:1}" "/DOMAIN:$address" 2>&1) ||
  fail "the autostart command with the shipped rules file failed: $output"
grep -q '^WARNING: No signature applies' <<<"$output" || fail "the autostart command printed: $output"

# With a rules file that gives everyone the sample, a Thunderbird identity of the user
# gets it, and a desk without Outlook hears no warning of it.
printf '[Everyone]\nPath=%s\nNew=yes\n' "$samples/acme" >"$upper/pennrove/rules.ini"
login_run() {
  rm -rf "$home"
  mkdir -p "$home/.thunderbird/p1"
  printf '[Profile0]\nName=default\nIsRelative=1\nPath=p1\n' >"$home/.thunderbird/profiles.ini"
  printf 'user_pref("%s", "%s");\n' mail.accountmanager.accounts account1 mail.account.account1.identities id1 \
    mail.identity.id1.useremail current.user@corp.example >"$home/.thunderbird/p1/prefs.js"
  in_site "$program" "${autostart[@]:1}" "/DOMAIN:$address" 2>&1
}
output=$(login_run) || fail "the autostart command with a rules file failed: $output"
# (The banner names it on every run.)
grep -q 'Outlook' <<<"$(grep -vx "Tamsworth's Pennrove - Outlook Signature Updater" <<<"$output")" &&
  fail "a login run on a desk without Outlook spoke of Outlook: $output"
grep -qF 'Identity current.user@corp.example in Thunderbird profile default: acme for new messages' <<<"$output" ||
  fail "the autostart command gave the identity no signature: $output"
grep -qF "user_pref(\"mail.identity.id1.sig_file\", \"$home/.thunderbird/p1/pennrove/acme.htm\");" \
  "$home/.thunderbird/p1/user.js" || fail "user.js names no signature: $(cat "$home/.thunderbird/p1/user.js")"
# An identity of no account: one warning, where both streams go to one place too.
printf 'user_pref("mail.identity.id1.useremail", "current.user@corp.example");\n' >"$home/.thunderbird/p1/prefs.js"
output=$(in_site "$program" "${autostart[@]:1}" "/DOMAIN:$address" 2>&1) ||
  fail "the autostart command with an identity of no account failed: $output"
[ "$(grep -cx 'WARNING: No mail identity in Thunderbird profile default' <<<"$output")" = 1 ] ||
  fail "a profile without an account's identity was not warned of once: $output"

echo "Debian package tests passed."
