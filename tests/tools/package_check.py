#!/usr/bin/env python3
"""Checks of the Windows package that need more than the shell: the package test
(tests/package_test.sh) calls them. Each prints nothing and exits 0 when the check
holds, else prints "ERROR: ..." and exits 1.

  package_check.py manifest <program.exe>
      The program's application manifest (its RT_MANIFEST resource 1, read from the
      file's own resource directory) is well-formed XML that runs the program as the
      user who starts it, names Windows 10 and 11 as supported, takes long paths and
      leaves the ANSI code page alone.
  package_check.py policies <file.admx> <file.adml> <key> <value>=<text|dword> ...
      The Group Policy templates are well-formed XML; every policy writes one value
      under <key>, for the machine and the user alike, each value of the table once and
      no other, as REG_SZ (text) or REG_DWORD 1 and 0 (dword); and every text and
      presentation the templates name is in the language file.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
RESOURCE_DIRECTORY = 2  # the index of the resource table among the data directories
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
POLICY_NS = "{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}"


def fail(message):
    print(f"ERROR: {message}")
    sys.exit(1)


class PortableExecutable:
    """The sections and resources of a PE file, enough to read one resource."""

    def __init__(self, path):
        self.path = path
        self.data = open(path, "rb").read()
        if self.data[:2] != b"MZ":
            fail(f"{path} is no Windows program")
        (header,) = struct.unpack_from("<I", self.data, 0x3C)
        if self.data[header:header + 4] != b"PE\0\0":
            fail(f"{path} has no PE header")
        sections, optional_size = struct.unpack_from("<H12xH", self.data, header + 6)
        optional = header + 24
        (magic,) = struct.unpack_from("<H", self.data, optional)
        directories = optional + (112 if magic == 0x20B else 96)
        self.resources, _ = struct.unpack_from("<II", self.data, directories + 8 * RESOURCE_DIRECTORY)
        self.sections = []
        for index in range(sections):
            at = optional + optional_size + 40 * index
            virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", self.data, at + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return rva - address + raw
        fail(f"{self.path}: address {rva:#x} lies in no section")

    def entries(self, directory):
        """The (identifier, offset) entries of a resource directory; a name counts as -1."""
        at = self.offset(self.resources) + directory
        named, numbered = struct.unpack_from("<HH", self.data, at + 12)
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * index)
            yield (-1 if name & 0x80000000 else name), target

    def resource(self, kind, number):
        """The bytes of the resource kind/number, of its first language; None if missing."""
        directory = 0
        for wanted in (kind, number, None):
            found = [target for name, target in self.entries(directory) if wanted is None or name == wanted]
            if not found:
                return None
            directory = found[0] & 0x7FFFFFFF
            if not found[0] & 0x80000000:
                break
        rva, size = struct.unpack_from("<II", self.data, self.offset(self.resources) + directory)
        start = self.offset(rva)
        return self.data[start:start + size]


def check_manifest(program):
    manifest = PortableExecutable(program).resource(RT_MANIFEST, 1)
    if manifest is None:
        fail(f"{program} has no application manifest (RT_MANIFEST 1)")
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        fail(f"the manifest of {program} is not well-formed XML: {error}")
    local = {element: element.tag.rsplit("}", 1)[-1] for element in root.iter()}
    levels = [element.get("level") for element, name in local.items() if name == "requestedExecutionLevel"]
    if levels != ["asInvoker"]:
        fail(f"the manifest of {program} asks for the execution level {levels}, not asInvoker")
    systems = [element.get("Id", "").lower() for element, name in local.items() if name == "supportedOS"]
    if WINDOWS_10 not in systems:
        fail(f"the manifest of {program} does not name Windows 10 and 11 as supported: {systems}")
    long_paths = [(element.text or "").strip() for element, name in local.items() if name == "longPathAware"]
    if long_paths != ["true"]:
        fail(f"the manifest of {program} is not longPathAware: {long_paths}")
    if "activeCodePage" in local.values():
        fail(f"the manifest of {program} sets activeCodePage, which changes the ANSI code page")


def parse(path):
    try:
        return ElementTree.parse(path).getroot()
    except (ElementTree.ParseError, OSError) as error:
        fail(f"{path} is not well-formed XML: {error}")


def reference(text, kind):
    """The name inside $(<kind>.<name>), or None when text is not such a reference."""
    prefix = f"$({kind}."
    return text[len(prefix):-1] if text and text.startswith(prefix) and text.endswith(")") else None


def check_policies(admx_path, adml_path, key, table):
    expected = dict(entry.split("=", 1) for entry in table)
    admx, adml = parse(admx_path), parse(adml_path)
    strings = {element.get("id") for element in adml.iter(POLICY_NS + "string")}
    presentations = {element.get("id"): element for element in adml.iter(POLICY_NS + "presentation")}
    for element in admx.iter():
        for attribute, text in element.attrib.items():
            name = reference(text, "string")
            if name is not None and name not in strings:
                fail(f"{admx_path}: {attribute} names the text {name}, which {adml_path} lacks")
    written = {}
    for policy in admx.iter(POLICY_NS + "policy"):
        name = policy.get("name")
        if policy.get("key") != key:
            fail(f"{admx_path}: the policy {name} writes under {policy.get('key')}, not {key}")
        if policy.get("class") != "Both":
            fail(f"{admx_path}: the policy {name} is for {policy.get('class')}, not the machine and the user")
        values = []
        if policy.get("valueName"):
            decimals = [policy.find(f"{POLICY_NS}{state}/{POLICY_NS}decimal") for state in
                        ("enabledValue", "disabledValue")]
            kind = "dword" if [d.get("value") if d is not None else None for d in decimals] == ["1", "0"] else "?"
            values.append((policy.get("valueName"), kind))
        elements = policy.find(POLICY_NS + "elements")
        for element in (elements if elements is not None else []):
            kind = element.tag.rsplit("}", 1)[-1]
            if element.get("key", key) != key:
                fail(f"{admx_path}: the policy {name} writes under {element.get('key')}, not {key}")
            values.append((element.get("valueName"), "text" if kind == "text" and
                           element.get("expandable") != "true" else kind))
            presentation = presentations.get(reference(policy.get("presentation"), "presentation"))
            if presentation is None or element.get("id") not in {e.get("refId") for e in presentation}:
                fail(f"{adml_path}: no presentation shows the value {element.get('valueName')} of the policy {name}")
        if len(values) != 1:
            fail(f"{admx_path}: the policy {name} writes {len(values)} values, not one")
        value, kind = values[0]
        if value in written:
            fail(f"{admx_path}: the policies {written[value][0]} and {name} both write {value}")
        written[value] = (name, kind)
    for value, kind in expected.items():
        if value not in written:
            fail(f"{admx_path}: no policy writes the value {value}")
        if written[value][1] != kind:
            fail(f"{admx_path}: the policy {written[value][0]} writes {value} as {written[value][1]}, not {kind}")
    for value, (name, _) in written.items():
        if value not in expected:
            fail(f"{admx_path}: the policy {name} writes {value}, which pennrove does not know")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "manifest":
        check_manifest(sys.argv[2])
    elif len(sys.argv) >= 5 and sys.argv[1] == "policies":
        check_policies(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
