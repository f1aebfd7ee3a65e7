#!/usr/bin/env python3
"""The add-in's manifest as make_addin.py fills it: well-formed XML in the element order
the schema requires, every URL under the configured base and naming a file the add-in
folder holds, and the elements Microsoft's documentation requires for event-based
activation in Outlook on the web, new Outlook for Windows and Outlook mobile.

Run: python3 -m unittest discover -s addin/test -p '*_test.py'
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

ADDIN = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BASE = "https://intranet.corp.example/pennrove/"
NS = {
    "o": "http://schemas.microsoft.com/office/appforoffice/1.1",
    "v": "http://schemas.microsoft.com/office/mailappversionoverrides",
    "v11": "http://schemas.microsoft.com/office/mailappversionoverrides/1.1",
    "bt": "http://schemas.microsoft.com/office/officeappbasictypes/1.0",
}
XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"
# The outer VersionOverrides is in the mail overrides' namespace, the inner in that of 1.1.
VO11 = "v:VersionOverrides/v11:VersionOverrides"
HOST = f"{VO11}/v11:Hosts/v11:Host"

# The order the schema requires of a mail add-in's top-level elements.
TOP_LEVEL_ORDER = [
    "Id", "AlternateId", "Version", "ProviderName", "DefaultLocale", "DisplayName", "Description",
    "IconUrl", "HighResolutionIconUrl", "SupportUrl", "AppDomains", "Hosts", "Requirements",
    "FormSettings", "Permissions", "Rule", "DisableEntityHighlighting", "VersionOverrides",
]

# Elements event-based activation needs: (path from OfficeApp, attribute, value); None
# for an element that must merely be there.
REQUIRED = [
    ("o:Hosts/o:Host", "Name", "Mailbox"),
    ("o:Requirements/o:Sets/o:Set", "Name", "Mailbox"),
    ("o:FormSettings/o:Form/o:DesktopSettings/o:SourceLocation", None, None),
    ("o:Permissions", None, None),
    ("o:Rule", XSI_TYPE, "RuleCollection"),
    ("v:VersionOverrides", XSI_TYPE, "VersionOverridesV1_0"),
    (VO11, XSI_TYPE, "VersionOverridesV1_1"),
    (f"{VO11}/v11:Requirements/bt:Sets/bt:Set", "Name", "Mailbox"),
    (HOST, XSI_TYPE, "MailHost"),
    (f"{HOST}/v11:Runtimes/v11:Runtime", "resid", None),
    (f"{HOST}/v11:Runtimes/v11:Runtime/v11:Override", "type", "javascript"),
    (f"{HOST}/v11:DesktopFormFactor/v11:ExtensionPoint", XSI_TYPE, "LaunchEvent"),
    (f"{HOST}/v11:MobileFormFactor/v11:ExtensionPoint", XSI_TYPE, "LaunchEvent"),
]

# The events each form factor's LaunchEvent extension point must handle.
EVENTS = ["OnNewMessageCompose", "OnMessageFromChanged"]


def make(output, base=None, config=None):
    """Runs make_addin.py; returns its exit status and error output."""
    args = [sys.executable, os.path.join(ADDIN, "make_addin.py"),
            config or os.path.join(ADDIN, "addin.config.json"), output, "1.0.0"]
    if base is not None:
        args.append(base)
    done = subprocess.run(args, capture_output=True, text=True)
    return done.returncode, done.stderr


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def local(tag):
    return tag.split("}")[-1]


class ManifestTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.out = os.path.join(self.folder.name, "out")
        status, errors = make(self.out, BASE)
        self.assertEqual(status, 0, errors)
        self.root = ElementTree.parse(os.path.join(self.out, "manifest.xml")).getroot()
        self.urls = {url.get("id"): url.get("DefaultValue")
                     for url in self.root.iterfind(f"{VO11}/v11:Resources/bt:Urls/bt:Url", NS)}

    def test_mail_app_in_schema_order(self):
        self.assertEqual(self.root.tag, "{%s}OfficeApp" % NS["o"])
        self.assertEqual(self.root.get(XSI_TYPE), "MailApp")
        children = [local(child.tag) for child in self.root]
        self.assertEqual(children, [name for name in TOP_LEVEL_ORDER if name in children])
        for name in ["Id", "Version", "ProviderName", "DefaultLocale", "DisplayName", "Description",
                     "FormSettings", "Permissions", "Rule", "VersionOverrides"]:
            self.assertIn(name, children)
        config = json.loads(read(os.path.join(ADDIN, "addin.config.json")))
        self.assertEqual(self.root.findtext("o:Id", namespaces=NS), config["id"])
        self.assertEqual(self.root.findtext("o:Version", namespaces=NS), "1.0.0.0")
        # setSignatureAsync and disableClientSignatureAsync need read/write item.
        self.assertEqual(self.root.findtext("o:Permissions", namespaces=NS), "ReadWriteItem")

    def test_elements_for_event_based_activation(self):
        for path, attribute, value in REQUIRED:
            with self.subTest(path=path):
                found = self.root.findall(path, NS)
                self.assertTrue(found, f"no {path}")
                if attribute:
                    self.assertIn(value or found[0].get(attribute), [e.get(attribute) for e in found])
        sets = self.root.find(f"{VO11}/v11:Requirements/bt:Sets", NS)
        minimum = tuple(int(n) for n in sets.get("DefaultMinVersion").split("."))
        self.assertGreaterEqual(minimum, (1, 10), "event-based activation needs Mailbox 1.10")

    def test_launch_events_name_the_scripts_handlers(self):
        script = read(os.path.join(self.out, "addin", "launchevent.js"))
        associated = set(re.findall(r'Office\.actions\.associate\("(\w+)"', script))
        runtime = self.root.find(f"{HOST}/v11:Runtimes/v11:Runtime", NS)
        for factor in ["DesktopFormFactor", "MobileFormFactor"]:
            with self.subTest(factor=factor):
                point = self.root.find(f"{HOST}/v11:{factor}/v11:ExtensionPoint[@{XSI_TYPE}='LaunchEvent']", NS)
                events = {e.get("Type"): e.get("FunctionName") for e in point.iterfind("v11:LaunchEvents/v11:LaunchEvent", NS)}
                self.assertEqual(sorted(events), sorted(EVENTS))
                for event, function in events.items():
                    self.assertIn(function, associated, f"{event} runs {function}, which the script does not associate")
                # The documentation: the extension point's SourceLocation names the runtime's page.
                self.assertEqual(point.find("v11:SourceLocation", NS).get("resid"), runtime.get("resid"))

    def test_runtime_page_and_script(self):
        runtime = self.root.find(f"{HOST}/v11:Runtimes/v11:Runtime", NS)
        page = self.urls[runtime.get("resid")]
        script = self.urls[runtime.find("v11:Override", NS).get("resid")]
        self.assertTrue(page.endswith(".html") and script.endswith(".js"), (page, script))
        html = read(os.path.join(self.out, "addin", "launchevent.html"))
        sources = re.findall(r'<script src="([^"]+)"', html)
        # Office.js from Microsoft's address first, then the handler the JavaScript runtime loads.
        self.assertEqual(sources[0], "https://appsforoffice.microsoft.com/lib/1/hosted/office.js")
        self.assertEqual(page.rsplit("/", 1)[0] + "/" + sources[1], script)

    def test_every_url_under_the_base_naming_a_served_file(self):
        urls = [value for element in self.root.iter() for value in element.attrib.values()
                if re.match(r"\w+://", value) and not value.startswith("http://www.w3.org/")]
        self.assertGreaterEqual(len(urls), 5, urls)
        for url in urls:
            with self.subTest(url=url):
                self.assertTrue(url.startswith(BASE + "addin/"), url)
                served = os.path.join(self.out, "addin", url[len(BASE + "addin/"):])
                self.assertTrue(os.path.isfile(served), f"{url} names no file of the add-in folder")
        script = read(os.path.join(self.out, "addin", "launchevent.js"))
        self.assertIn(f'var PUBLISHED_BASE = "{BASE}";', script)
        # Every resid, a resource's id, is at most 32 characters and names a URL.
        for element in self.root.iter():
            if element.get("resid"):
                self.assertLessEqual(len(element.get("resid")), 32)
                self.assertIn(element.get("resid"), self.urls)


class ConfigurationTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def config(self, **changes):
        config = json.loads(read(os.path.join(ADDIN, "addin.config.json")))
        config.update(changes)
        path = os.path.join(self.folder.name, "config.json")
        with open(path, "w", encoding="utf-8") as file:
            json.dump(config, file)
        return path

    def test_names_with_markup_stay_text(self):
        out = os.path.join(self.folder.name, "out")
        status, errors = make(out, "https://a.example/sig", self.config(providerName='Smith & <Sons> "Ltd"'))
        self.assertEqual(status, 0, errors)
        root = ElementTree.parse(os.path.join(out, "manifest.xml")).getroot()
        self.assertEqual(root.findtext("o:ProviderName", namespaces=NS), 'Smith & <Sons> "Ltd"')
        # A base without its final "/" gets one.
        self.assertTrue(root.find("o:IconUrl", NS).get("DefaultValue").startswith("https://a.example/sig/addin/"))

    def test_without_a_base_the_config_placeholder(self):
        out = os.path.join(self.folder.name, "out")
        self.assertEqual(make(out, "")[0], 0)
        root = ElementTree.parse(os.path.join(out, "manifest.xml")).getroot()
        self.assertIn(".invalid/", root.find("o:IconUrl", NS).get("DefaultValue"))

    def test_refused(self):
        cases = [
            ("http://intranet.corp.example/", None, "https://"),
            ("https://intranet.corp.example/?x=1", None, "no query"),
            (BASE, {"id": "not-a-guid"}, "GUID"),
            (BASE, {"displayName": ""}, "displayName"),
        ]
        for base, changes, message in cases:
            with self.subTest(base=base, changes=changes):
                status, errors = make(os.path.join(self.folder.name, "out"), base, self.config(**(changes or {})))
                self.assertEqual(status, 1)
                self.assertIn(message, errors)


if __name__ == "__main__":
    unittest.main()
