#!/usr/bin/env python3
"""Writes the Windows installer of a gathered package folder with wixl, as the same
bytes whenever and wherever it is written.

Usage: write_msi.py <msi file> <package folder> <version> <time, seconds since 1970>

wixl itself stamps each database with a random package code and the time it ran, and
its cabinet with the files' times in the local time zone. So: the product code is made
from the upgrade code and the version (one per version, so that a newer version
replaces an older one), the package code from the version and the files' contents;
the files are given the one time, wixl runs in UTC, the summary information gets the
package code (msibuild) and its two times are set to the given time.
"""
import datetime
import hashlib
import os
import re
import struct
import subprocess
import sys
import time
import uuid

WXS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging", "pennrove.wxs")
# Seconds between 1601-01-01, where Windows file times begin, and 1970-01-01.
FILETIME_EPOCH = 11644473600
VT_FILETIME = b"\x40\x00\x00\x00"


def filetime(seconds):
    return (seconds + FILETIME_EPOCH) * 10_000_000


def upgrade_code():
    match = re.search(r'UpgradeCode="([0-9A-Fa-f-]{36})"', open(WXS, encoding="utf-8").read())
    return uuid.UUID(match.group(1))


def contents_digest(root):
    digest = hashlib.sha256()
    for folder, subfolders, files in os.walk(root):
        subfolders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            digest.update(os.path.relpath(path, root).replace(os.sep, "/").encode() + b"\0")
            digest.update(open(path, "rb").read())
    return digest.hexdigest()


def settle_times(msi, started, ended, stamp):
    """Sets every file time of the summary information that lies between started and
    ended (wixl's run) to stamp; fails unless it finds the two, created and saved."""
    data = bytearray(open(msi, "rb").read())
    low, high = filetime(started - 1), filetime(ended + 1)
    found = 0
    for match in re.finditer(re.escape(VT_FILETIME), bytes(data)):
        at = match.end()
        (value,) = struct.unpack_from("<Q", data, at)
        if low <= value <= high:
            struct.pack_into("<Q", data, at, filetime(stamp))
            found += 1
    if found != 2:
        sys.exit(f"ERROR: found {found} time stamps in {msi}, not the two of its summary information")
    open(msi, "wb").write(bytes(data))


def run(command, folder, environment):
    if subprocess.run(command, cwd=folder, env=environment).returncode != 0:
        sys.exit(f"ERROR: {command[0]} could not write {command[command.index('-o') + 1] if '-o' in command else command[1]}")


def main():
    msi, folder, version, stamp = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    msi = os.path.abspath(msi)
    product = uuid.uuid5(upgrade_code(), "product " + version)
    package = uuid.uuid5(upgrade_code(), "package " + version + " " + contents_digest(folder))
    for base, subfolders, files in os.walk(folder):
        for name in files + subfolders:
            os.utime(os.path.join(base, name), (stamp, stamp))
    environment = dict(os.environ, TZ="UTC")
    started = int(time.time())
    run(["wixl", "-a", "x64", "-D", f"Version={version}", "-D", f"ProductCode={str(product).upper()}", "-o", msi,
         os.path.abspath(WXS)], folder, environment)
    run(["msibuild", msi, "-s", "Pennrove - Outlook Signature Updater", "Tamsworth", "x64;1033",
         "{" + str(package).upper() + "}"], folder, environment)
    settle_times(msi, started, int(time.time()), stamp)


if __name__ == "__main__":
    main()
