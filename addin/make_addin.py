#!/usr/bin/env python3
"""Makes the Outlook add-in's folder: the manifest an administrator uploads and the files
the web server serves, all pointing at one base URL.

Usage: make_addin.py <config.json> <output folder> <pennrove version> [base URL]

The base URL is where the published folder is served (<base>/<address>/signatures.json);
the add-in's own files are served from <base>/addin/. It is the argument when one is given
and not empty, else the config's "baseUrl". The config also gives the add-in's "id" (a
GUID), "providerName", "displayName" and "description". The output holds manifest.xml
and addin/ (launchevent.html, launchevent.js, assets/); the same inputs always give the
same bytes.
"""
import json
import os
import re
import shutil
import string
import sys
import urllib.parse
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "src")
BASE_TOKEN = '"__PENNROVE_BASE_URL__"'
GUID = re.compile(r"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")


def fail(message):
    sys.exit(f"ERROR: {message}")


def base_url(value):
    """The base URL, checked and ending in '/'."""
    parts = urllib.parse.urlsplit(value)
    if parts.scheme != "https" or not parts.netloc:
        fail(f"the base URL must be an absolute https:// URL: {value!r}")
    if parts.query or parts.fragment:
        fail(f"the base URL must have no query or fragment: {value!r}")
    if not value.endswith("/"):
        value += "/"
    return value


def manifest_version(version):
    """pennrove's version as the manifest wants it: four numbers, 1.0.0 giving 1.0.0.0."""
    numbers = version.split(".")
    if not 1 <= len(numbers) <= 4 or not all(n.isdigit() for n in numbers):
        fail(f"the version must be one to four numbers joined by '.': {version!r}")
    return ".".join(numbers + ["0"] * (4 - len(numbers)))


def read_config(path):
    try:
        with open(path, encoding="utf-8") as file:
            config = json.load(file)
    except (OSError, ValueError) as error:
        fail(f"cannot read {path}: {error}")
    for key in ("baseUrl", "id", "providerName", "displayName", "description"):
        if not isinstance(config.get(key), str) or not config[key].strip():
            fail(f"{path} gives no text for {key!r}")
    if not GUID.match(config["id"]):
        fail(f"{path}: 'id' must be a GUID such as b0448946-229b-4c15-87bd-c6d7f3372bc2: {config['id']!r}")
    return config


def main():
    if len(sys.argv) not in (4, 5):
        fail("usage: make_addin.py <config.json> <output folder> <pennrove version> [base URL]")
    config = read_config(sys.argv[1])
    output, version = sys.argv[2], sys.argv[3]
    base = base_url(sys.argv[4] if len(sys.argv) == 5 and sys.argv[4] else config["baseUrl"])
    values = {
        "id": config["id"],
        "version": manifest_version(version),
        "providerName": config["providerName"],
        "displayName": config["displayName"],
        "description": config["description"],
        "addinUrl": base + "addin/",
    }
    values = {key: escape(value, {'"': "&quot;"}) for key, value in values.items()}
    with open(os.path.join(HERE, "manifest.template.xml"), encoding="utf-8") as file:
        manifest = string.Template(file.read()).substitute(values)
    with open(os.path.join(SOURCE, "launchevent.js"), encoding="utf-8") as file:
        script = file.read()
    if script.count(BASE_TOKEN) != 1:
        fail(f"launchevent.js must hold {BASE_TOKEN} once")
    script = script.replace(BASE_TOKEN, json.dumps(base))

    if os.path.exists(output):
        shutil.rmtree(output)
    served = os.path.join(output, "addin")
    shutil.copytree(SOURCE, served)
    with open(os.path.join(served, "launchevent.js"), "w", encoding="utf-8", newline="\n") as file:
        file.write(script)
    with open(os.path.join(output, "manifest.xml"), "w", encoding="utf-8", newline="\n") as file:
        file.write(manifest)


if __name__ == "__main__":
    try:
        main()
    except OSError as error:
        sys.exit(f"ERROR: {error}")
