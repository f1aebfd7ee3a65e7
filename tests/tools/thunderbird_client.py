#!/usr/bin/env python3
"""Starts Debian's Thunderbird headless on a profile and reads its own view back.

The Thunderbird tests ask the real client, not our reading of its files, what it makes
of a profile: this program starts it with Marionette on a free port, speaks
Marionette's protocol (length-prefixed JSON over TCP) and runs chrome scripts.

    thunderbird_client.py read <profile>
        prints, one line each, "<address> <name> <value as JSON>": every identity's
        signature settings as MailServices.accounts reports them, and from the body of
        a new message's compose window once its signature is in: the signature's text
        (blanks collapsed) and each picture's naturalWidth; then quits Thunderbird.
    thunderbird_client.py hold <profile>
        starts Thunderbird, prints "running" once it answers, and keeps it running until
        this program ends (it is ended with it, by the parent-death signal).
"""
import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

START_TIMEOUT = 90  # seconds for Thunderbird to answer on its Marionette port
SCRIPT_TIMEOUT = 60000  # milliseconds for one script


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def set_port(profile, port):
    """Sets marionette.port in the profile's prefs.js, the one file Thunderbird reads
    it from that a test leaves alone otherwise (the tests look at user.js)."""
    prefs = os.path.join(profile, "prefs.js")
    lines = []
    if os.path.exists(prefs):
        with open(prefs, encoding="utf-8") as f:
            lines = [line for line in f if '"marionette.port"' not in line]
    lines.append('user_pref("marionette.port", %d);\n' % port)
    with open(prefs, "w", encoding="utf-8") as f:
        f.writelines(lines)


def start(profile):
    port = free_port()
    set_port(profile, port)
    libc = ctypes.CDLL(None)

    def die_with_parent():
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
        os.setsid()

    env = dict(os.environ)
    env["MOZ_HEADLESS"] = "1"
    # Thunderbird run as root refuses a home folder that another user owns, as the
    # caller's may be to a test in a user namespace of its own: it gets one of its own.
    env["HOME"] = tempfile.mkdtemp(prefix="thunderbird-home-")
    env.pop("XDG_DATA_HOME", None)
    log = open(os.path.join(profile, "..", os.path.basename(profile) + ".thunderbird.log"), "wb")
    process = subprocess.Popen(
        ["thunderbird", "--headless", "--marionette", "-remote-allow-system-access", "--no-remote",
         "--profile", profile],
        stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env, preexec_fn=die_with_parent)
    deadline = time.time() + START_TIMEOUT
    while True:
        try:
            return process, Marionette(port)
        except OSError:
            if process.poll() is not None or time.time() > deadline:
                process.kill()
                raise RuntimeError("Thunderbird did not answer on port %d (see its log)" % port)
            time.sleep(0.25)


class Marionette:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.settimeout(SCRIPT_TIMEOUT / 1000 + 10)
        self.buffer = b""
        self.next_id = 0
        self.receive()  # the greeting
        self.command("WebDriver:NewSession", {})
        self.command("Marionette:SetContext", {"value": "chrome"})

    def receive(self):
        while b":" not in self.buffer:
            self.fill()
        length, _, rest = self.buffer.partition(b":")
        self.buffer = rest
        while len(self.buffer) < int(length):
            self.fill()
        message, self.buffer = self.buffer[:int(length)], self.buffer[int(length):]
        return json.loads(message)

    def fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise OSError("Marionette closed the connection")
        self.buffer += chunk

    def command(self, name, parameters):
        self.next_id += 1
        data = json.dumps([0, self.next_id, name, parameters]).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data)
        while True:
            reply = self.receive()
            if reply[0] == 1 and reply[1] == self.next_id:
                break
        if reply[2]:
            raise RuntimeError("%s failed: %s" % (name, reply[2]))
        return reply[3]

    def run(self, script, asynchronous=False):
        name = "WebDriver:ExecuteAsyncScript" if asynchronous else "WebDriver:ExecuteScript"
        return self.command(name, {"script": script, "args": [], "scriptTimeout": SCRIPT_TIMEOUT})["value"]


IDENTITIES = """
const { MailServices } = ChromeUtils.importESModule("resource:///modules/MailServices.sys.mjs");
return MailServices.accounts.allIdentities.map(identity => ({
  key: identity.key,
  email: identity.email,
  attachSignature: identity.attachSignature,
  signature: identity.signature ? identity.signature.path : null,
  htmlSigText: identity.htmlSigText,
  htmlSigFormat: identity.htmlSigFormat,
  sigOnReply: identity.sigOnReply,
  sigOnForward: identity.sigOnForward,
}));
"""

# Opens a new message's compose window for the identity and answers with its body
# once the signature is in (or the editor has settled without one), with the
# pictures' naturalWidth once each has loaded or failed.
COMPOSE = """
const [key, done] = [%s, arguments[arguments.length - 1]];
const { MailServices } = ChromeUtils.importESModule("resource:///modules/MailServices.sys.mjs");
const identity = MailServices.accounts.getIdentity(key);
const params = Cc["@mozilla.org/messengercompose/composeparams;1"].createInstance(Ci.nsIMsgComposeParams);
params.composeFields = Cc["@mozilla.org/messengercompose/composefields;1"].createInstance(Ci.nsIMsgCompFields);
params.identity = identity;
params.type = Ci.nsIMsgCompType.New;
params.format = Ci.nsIMsgCompFormat.HTML;
const before = new Set(Services.wm.getEnumerator("msgcompose"));
MailServices.compose.OpenComposeWindowWithParams(null, params);
const started = Date.now();
const poll = () => {
  const win = [...Services.wm.getEnumerator("msgcompose")].find(w => !before.has(w));
  const editor = win && win.document.getElementById("messageEditor");
  const doc = editor && editor.contentDocument;
  const ready = doc && doc.body && win.gMsgCompose && win.gMsgCompose.editor;
  const signed = ready && doc.querySelector(".moz-signature");
  const images = signed ? [...doc.querySelectorAll("img")] : [];
  const waiting = images.some(img => !img.complete);
  if ((!signed && Date.now() - started < 8000) || waiting) return setTimeout(poll, 200);
  const result = {
    body: doc.body.innerHTML,
    signature: signed ? signed.textContent.replace(/\s+/g, " ").trim() : null,
    images: images.map(img => ({src: img.getAttribute("src"), naturalWidth: img.naturalWidth})),
  };
  win.gMsgCompose.bodyModified = false;
  win.close();
  done(result);
};
poll();
"""


def read(profile):
    process, marionette = start(profile)
    try:
        # The account manager loads the accounts on first use.
        identities = marionette.run(IDENTITIES)
        for identity in identities:
            compose = marionette.run(COMPOSE % json.dumps(identity["key"]), asynchronous=True)
            identity["signatureText"] = compose["signature"]
            identity["pictures"] = [image["naturalWidth"] for image in compose["images"]]
            for name, value in identity.items():
                if name != "email":
                    print(identity["email"], name, json.dumps(value, ensure_ascii=False))
    finally:
        quit(process, marionette)


def quit(process, marionette):
    try:
        marionette.command("Marionette:Quit", {"flags": ["eForceQuit"]})
    except (OSError, RuntimeError):
        pass
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def settle(profile):
    """Waits until Thunderbird has written what it writes of prefs.js after starting."""
    prefs = os.path.join(profile, "prefs.js")
    last, quiet = None, 0
    for _ in range(60):
        stamp = os.stat(prefs).st_mtime_ns if os.path.exists(prefs) else None
        quiet = quiet + 1 if stamp == last else 0
        if quiet >= 6:
            return
        last = stamp
        time.sleep(0.5)


def hold(profile):
    process, marionette = start(profile)
    marionette.run("return Services.appinfo.name;")
    settle(profile)
    print("running", flush=True)
    try:
        sys.stdin.read()  # until the parent closes it or ends this program
    finally:
        quit(process, marionette)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("read", "hold") or shutil.which("thunderbird") is None:
        sys.exit("usage: thunderbird_client.py read|hold <profile> (needs Debian's thunderbird)")
    {"read": read, "hold": hold}[sys.argv[1]](os.path.abspath(sys.argv[2]))


if __name__ == "__main__":
    main()
