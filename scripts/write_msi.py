#!/usr/bin/env python3
"""Writes the Windows installer of a gathered package folder with wixl, as the same
bytes whenever and wherever it is written.

Usage: write_msi.py <msi file> <package folder> <version> <time, seconds since 1970> <help URL>

packaging/pennrove.wxs names the programs and README.txt; the folders Samples and
PolicyDefinitions are written here into a second source file, one component per file,
each component's code made from the upgrade code and the file's path, so that it stays
the same from version to version. wixl leaves the File table's versions empty: each
program's is set from its version resource, as Windows Installer compares them.

wixl itself stamps each database with a random package code and the time it ran, and
its cabinet with the files' times in the local time zone. So: the product code is made
from the upgrade code and the version (one per version, so that a newer version
replaces an older one), the package code from the version, the sources and the files'
contents; the files are given the one time, wixl runs in UTC, the summary information
gets the package code (msibuild) and its two times are set to the given time.
"""
import datetime
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import uuid
from xml.sax.saxutils import quoteattr

WXS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging", "pennrove.wxs")
# Seconds between 1601-01-01, where Windows file times begin, and 1970-01-01.
FILETIME_EPOCH = 11644473600
VT_FILETIME = b"\x40\x00\x00\x00"
# The folders of the package written into the second source file.
GATHERED = ("Samples", "PolicyDefinitions")
# VS_FIXEDFILEINFO's signature, ahead of its structure version and the file version.
FIXED_FILE_INFO = struct.pack("<I", 0xFEEF04BD)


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


def element_id(kind, path):
    """An identifier of the database for a path of the package: a letter, then digits."""
    return kind + hashlib.sha256(path.encode()).hexdigest()[:32].upper()


def gathered_source(root, upgrade):
    """The second source file: the folders GATHERED below INSTALLDIR, as a fragment
    with the component group Gathered."""
    directories, components = [], []

    def folder(relative, depth):
        indent = "  " * depth
        for name in sorted(os.listdir(os.path.join(root, relative))):
            path = f"{relative}/{name}"
            if os.path.isdir(os.path.join(root, path)):
                directories.append(f"{indent}<Directory Id={quoteattr(element_id('D', path))} Name={quoteattr(name)}>")
                folder(path, depth + 1)
                directories.append(f"{indent}</Directory>")
                continue
            component = element_id("C", path)
            guid = str(uuid.uuid5(upgrade, "component " + path)).upper()
            directories.extend([
                f"{indent}<Component Id={quoteattr(component)} Guid={quoteattr(guid)} Win64=\"yes\">",
                f"{indent}  <File Id={quoteattr(element_id('F', path))} Name={quoteattr(name)} "
                f"Source={quoteattr(path)} KeyPath=\"yes\"/>",
                f"{indent}</Component>"])
            components.append(f"      <ComponentRef Id={quoteattr(component)}/>")

    for name in GATHERED:
        directories.append(f"      <Directory Id={quoteattr(element_id('D', name))} Name={quoteattr(name)}>")
        folder(name, 4)
        directories.append("      </Directory>")
    return "\n".join(['<?xml version="1.0" encoding="utf-8"?>',
                      '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
                      "  <Fragment>",
                      '    <DirectoryRef Id="INSTALLDIR">', *directories, "    </DirectoryRef>",
                      '    <ComponentGroup Id="Gathered">', *components, "    </ComponentGroup>",
                      "  </Fragment>", "</Wix>", ""])


def file_version(program):
    """The file version of a program's version resource, as "a.b.c.d"."""
    data = open(program, "rb").read()
    at = data.find(FIXED_FILE_INFO)
    if at < 0:
        sys.exit(f"ERROR: {program} has no version resource")
    most, least = struct.unpack_from("<II", data, at + 8)
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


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
    msi, folder, version, stamp, help_url = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
    msi = os.path.abspath(msi)
    upgrade = upgrade_code()
    gathered = gathered_source(folder, upgrade)
    sources = open(WXS, encoding="utf-8").read() + gathered + help_url
    product = uuid.uuid5(upgrade, "product " + version)
    package = uuid.uuid5(upgrade, "package " + version + " " + hashlib.sha256(sources.encode()).hexdigest() + " "
                         + contents_digest(folder))
    for base, subfolders, files in os.walk(folder):
        for name in files + subfolders:
            os.utime(os.path.join(base, name), (stamp, stamp))
    environment = dict(os.environ, TZ="UTC")
    with tempfile.TemporaryDirectory() as scratch:
        fragment = os.path.join(scratch, "gathered.wxs")
        open(fragment, "w", encoding="utf-8").write(gathered)
        started = int(time.time())
        run(["wixl", "-a", "x64", "-D", f"Version={version}", "-D", f"ProductCode={str(product).upper()}",
             "-D", f"HelpUrl={help_url}", "-o", msi, os.path.abspath(WXS), fragment], folder, environment)
    versions = [f"UPDATE `File` SET `Version` = '{file_version(os.path.join(folder, name))}' WHERE `File` = '{name}'"
                for name in sorted(os.listdir(folder)) if name.endswith(".exe")]
    run(["msibuild", msi, "-q", *versions], folder, environment)
    run(["msibuild", msi, "-s", "Pennrove - Outlook Signature Updater", "Tamsworth", "x64;1033",
         "{" + str(package).upper() + "}"], folder, environment)
    settle_times(msi, started, int(time.time()), stamp)


if __name__ == "__main__":
    main()
