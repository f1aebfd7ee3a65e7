#!/usr/bin/env bash
# Makes the Debian package for Linux desks, dist/pennrove_<version>_amd64.deb, with
# dpkg-deb: the program built optimised with Debian's hardening flags (the deb build
# configuration) and stripped, its manual page, the samples of examples/ as
# /usr/share/doc/pennrove/examples/, the site's settings folder /etc/pennrove/ (a
# commented defaults file, rules file and policy file, all conffiles) and the autostart
# entry that runs pennrove with the site's rules file at every desktop login. Every file comes from
# packaging/debian/ or the build; the version is the file VERSION's.
#
# Two runs from the same commit write the same bytes: every file's time is the commit's
# (or SOURCE_DATE_EPOCH), the owner root, and the program holds no path of the machine.
#
# PENNROVE_DEB_BUILD_DIR (default build/deb) and PENNROVE_DIST_DIR (default dist) choose
# the folders; PENNROVE_JOBS the number of build jobs. scripts/package.sh runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-config.sh
build=${PENNROVE_DEB_BUILD_DIR:-build/deb}
dist=${PENNROVE_DIST_DIR:-dist}
jobs=${PENNROVE_JOBS:-$(nproc)}
read -r version <VERSION
stamp=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH=$stamp

pennrove_configure deb "$build"
cmake --build "$build" -j"$jobs" --target pennrove

stage=$build/package
rm -rf "$stage"
doc=$stage/usr/share/doc/pennrove
mkdir -p "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/share/man/man1" "$doc" "$stage/etc/pennrove" \
  "$stage/etc/xdg/autostart"
# As dh_strip strips a program.
strip --remove-section=.comment --remove-section=.note -o "$stage/usr/bin/pennrove" "$build/pennrove"

debian=packaging/debian
date=$(LC_ALL=C date -u -d "@$stamp" -R)
fill() { sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$2/g" "$debian/$1"; }
fill pennrove.1 "$(date -u -d "@$stamp" +%Y-%m-%d)" | gzip -9n >"$stage/usr/share/man/man1/pennrove.1.gz"
fill changelog "$date" | gzip -9n >"$doc/changelog.gz"
sed "s/@YEAR@/$(date -u -d "@$stamp" +%Y)/g" "$debian/copyright" >"$doc/copyright"
# The samples as they are; none of them lies where a run reads it.
mkdir -p "$doc/examples"
cp -R examples/. "$doc/examples/"
rm -f "$doc/examples/.gitattributes"
cp "$debian/Pennrove.ini" "$debian/rules.ini" "$debian/policy.ini" "$stage/etc/pennrove/"
cp "$debian/pennrove.desktop" "$stage/etc/xdg/autostart/"

# Everything readable by all, the program runnable, whatever the checkout's umask gave.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/pennrove"

# The libraries the program needs, as Debian's packages of this machine provide them.
# dpkg-shlibdeps reads a source package's control file: a minimal one, made for it.
shlibs=$build/shlibs
mkdir -p "$shlibs/debian"
printf 'Source: pennrove\n\nPackage: pennrove\nArchitecture: amd64\n' >"$shlibs/debian/control"
program=$(realpath "$stage/usr/bin/pennrove")  # the build folder may be given relative or absolute
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "$program" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "ERROR: dpkg-shlibdeps found no libraries for pennrove" >&2; exit 1; }

size=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
fill control.in "" | sed -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" >"$stage/DEBIAN/control"
(cd "$stage" && find etc -type f -printf '/%p\n' | LC_ALL=C sort) >"$stage/DEBIAN/conffiles"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/"*
find "$stage" -exec touch --no-dereference -d "@$stamp" {} +

mkdir -p "$dist"
package=$dist/pennrove_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "Wrote $package"
