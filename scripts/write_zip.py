#!/usr/bin/env python3
"""Writes a zip file of a folder's contents that depends on nothing but those contents.

Usage: write_zip.py <zip file> <folder> <time, seconds since 1970>

Every entry gets the one given time, regular permissions (folders 755, files 644) and
no extra fields, and the entries come in sorted order, each folder before what it holds:
the same folder always gives the same bytes, whoever writes it and whenever.
"""
import os
import sys
import time
import zipfile

FOLDER_MODE = 0o40755
FILE_MODE = 0o100644
MSDOS_DIRECTORY = 0x10


def entries(root):
    """Yields (name in the archive, path) for everything below root, sorted, with '/'."""
    for folder, subfolders, files in os.walk(root):
        subfolders.sort()
        relative = os.path.relpath(folder, root)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        if prefix:
            yield prefix, folder
        for name in sorted(files):
            yield prefix + name, os.path.join(folder, name)


def main():
    if len(sys.argv) != 4 or not sys.argv[3].isdigit():
        sys.exit("ERROR: usage: write_zip.py <zip file> <folder> <time, seconds since 1970>")
    target, root, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if not os.path.isdir(root):
        sys.exit(f"ERROR: no folder {root}")
    # Zip times have no zone and start in 1980; they are written in UTC.
    stamp = max(time.gmtime(seconds)[:6], (1980, 1, 1, 0, 0, 0))
    partial = target + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, path in entries(root):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the permissions below are read
            if name.endswith("/"):
                info.external_attr = (FOLDER_MODE << 16) | MSDOS_DIRECTORY
                archive.writestr(info, b"")
            else:
                info.external_attr = FILE_MODE << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as source:
                    archive.writestr(info, source.read(), compresslevel=9)
    os.replace(partial, target)


if __name__ == "__main__":
    try:
        main()
    except OSError as error:
        sys.exit(f"ERROR: {error}")
