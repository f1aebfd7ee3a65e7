// The add-in's event handler, as make_addin.py builds it, run against the Office.js
// stand-in with a fetch of our own and a clock the test turns: what it inserts for each
// kind of message and sender, and that every failure leaves the message alone and still
// completes the event.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const vm = require("node:vm");
const { execFileSync } = require("node:child_process");
const createOfficeStandIn = require("../testing/office-stand-in.js");

const addinDir = path.join(__dirname, "..");
const BASE = "https://signatures.test/pennrove/";

// The handler script with BASE filled in, made as the package makes it.
function buildScript() {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "pennrove-addin-"));
  try {
    execFileSync("python3", [
      path.join(addinDir, "make_addin.py"),
      path.join(addinDir, "addin.config.json"),
      path.join(out, "addin"),
      "1.0.0",
      BASE,
    ]);
    return fs.readFileSync(path.join(out, "addin", "addin", "launchevent.js"), "utf8");
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
}
const script = buildScript();

const index = (defaults, ...names) =>
  JSON.stringify({ signatures: names.map((name) => ({ name, web: `${name}.web.htm` })), defaults });
const JO_NEW = '<table><tr><td><img src="data:image/png;base64,iVBORw0KGgo="></td><td>Jo Smith<br>+44 20 7946 0000</td></tr></table>';
const JO_REPLY = "<p>Jo Smith · Acme</p>";
const INFO_NEW = "<p>Acme Info Desk</p>";
const ZOE_NEW = "<p>Zoë Brontë — Acme</p>";

// The published folder the fake fetch serves, by URL: a body, "fail" or "hang".
const published = {
  [`${BASE}jo%40corp.example/signatures.json`]: index({ new: "acme", reply: "acme-reply" }, "acme", "acme-reply"),
  [`${BASE}jo%40corp.example/acme.web.htm`]: JO_NEW,
  [`${BASE}jo%40corp.example/acme-reply.web.htm`]: JO_REPLY,
  [`${BASE}info%40corp.example/signatures.json`]: index({ new: "info", reply: null }, "info"),
  [`${BASE}info%40corp.example/info.web.htm`]: INFO_NEW,
  [`${BASE}zo%C3%AB%40corp.example/signatures.json`]: index({ new: "zoe" }, "zoe"),
  [`${BASE}zo%C3%AB%40corp.example/zoe.web.htm`]: ZOE_NEW,
  [`${BASE}broken%40corp.example/signatures.json`]: '{"signatures": [',
  [`${BASE}down%40corp.example/signatures.json`]: "fail",
  [`${BASE}slow%40corp.example/signatures.json`]: "hang",
  [`${BASE}slowfile%40corp.example/signatures.json`]: index({ new: "acme" }, "acme"),
  [`${BASE}slowfile%40corp.example/acme.web.htm`]: "hang",
};

// Loads the script into a context of its own with the stand-in, the fake fetch and a clock
// whose timers fire only when the test says.
function loadAddin() {
  const standIn = createOfficeStandIn();
  const world = { fetched: [], logs: [], timers: new Map(), nextTimer: 1, aborted: [] };
  const fetch = (url, options) => {
    world.fetched.push(url);
    const body = published[url];
    if (body === "fail") return Promise.reject(new TypeError("Failed to fetch"));
    if (body === "hang") {
      return new Promise((resolve, reject) => {
        options.signal.addEventListener("abort", () => {
          world.aborted.push(url);
          reject(new DOMException("The operation was aborted.", "AbortError"));
        });
      });
    }
    const status = body === undefined ? 404 : 200;
    return Promise.resolve({ ok: status === 200, status, text: () => Promise.resolve(body || "Not Found") });
  };
  const context = vm.createContext({
    Office: standIn.Office,
    fetch,
    AbortController,
    console: { error: (line) => world.logs.push(line), log: (line) => world.logs.push(line) },
    setTimeout: (callback, delay) => {
      const id = world.nextTimer++;
      world.timers.set(id, { callback, delay });
      return id;
    },
    clearTimeout: (id) => world.timers.delete(id),
  });
  vm.runInContext(script, context, { filename: "launchevent.js" });
  return { standIn, world };
}

// Runs a handler to its end; when it waits with nothing else to do, fires its timers in
// order and notes their delays.
async function runHandler(name, compose) {
  const { standIn, world } = loadAddin();
  let record = null;
  const run = standIn.run(name, compose).then((result) => (record = result));
  const fired = [];
  for (let turns = 0; record === null && turns < 100; turns++) {
    await new Promise(setImmediate);
    if (record === null && world.timers.size > 0) {
      const [id, timer] = world.timers.entries().next().value;
      world.timers.delete(id);
      fired.push(timer.delay);
      timer.callback();
    }
  }
  assert.ok(record !== null, "the handler never completed the event");
  await run;
  await new Promise(setImmediate);
  return { record, world, fired };
}

const NEW = "onNewMessageComposeHandler";
const FROM_CHANGED = "onMessageFromChangedHandler";
const cases = [
  { name: "new message", handler: NEW, compose: { from: "jo@corp.example" }, inserted: JO_NEW },
  { name: "reply", handler: NEW, compose: { from: "jo@corp.example", composeType: "reply" }, inserted: JO_REPLY },
  { name: "forward", handler: NEW, compose: { from: "jo@corp.example", composeType: "forward" }, inserted: JO_REPLY },
  {
    name: "From changed to a shared mailbox",
    handler: FROM_CHANGED,
    compose: { from: "info@corp.example", profile: "jo@corp.example" },
    inserted: INFO_NEW,
    fetched: [`${BASE}info%40corp.example/signatures.json`, `${BASE}info%40corp.example/info.web.htm`],
  },
  {
    name: "reply from a mailbox without a reply default",
    handler: FROM_CHANGED,
    compose: { from: "info@corp.example", profile: "jo@corp.example", composeType: "reply" },
    log: /no default signature for a reply message from info@corp\.example/,
  },
  {
    name: "address with non-ASCII letters, in mixed case",
    handler: NEW,
    compose: { from: "Zoë@Corp.Example" },
    inserted: ZOE_NEW,
    fetched: [`${BASE}zo%C3%AB%40corp.example/signatures.json`, `${BASE}zo%C3%AB%40corp.example/zoe.web.htm`],
  },
  {
    name: "From unreadable: the mailbox's own address",
    handler: NEW,
    compose: { from: { fail: "Internal error" }, profile: "jo@corp.example" },
    inserted: JO_NEW,
    log: /the From address is unknown \(from\.getAsync: Internal error\); using jo@corp\.example/,
  },
  {
    name: "no published signature (404)",
    handler: NEW,
    compose: { from: "nobody@corp.example" },
    log: /no signature published for nobody@corp\.example .*answered 404/,
  },
  { name: "fetch fails", handler: NEW, compose: { from: "down@corp.example" }, log: /not inserted: Failed to fetch/ },
  {
    name: "index hangs: given up after 5 s",
    handler: NEW,
    compose: { from: "slow@corp.example" },
    log: /no answer within 5 seconds/,
    fired: [5000],
    aborted: [`${BASE}slow%40corp.example/signatures.json`],
  },
  {
    name: "signature file hangs: given up after 5 s",
    handler: NEW,
    compose: { from: "slowfile@corp.example" },
    log: /no answer within 5 seconds/,
    fired: [5000],
    aborted: [`${BASE}slowfile%40corp.example/acme.web.htm`],
  },
  { name: "malformed signatures.json", handler: NEW, compose: { from: "broken@corp.example" }, log: /not inserted: .*JSON/ },
  {
    name: "plain-text message",
    handler: NEW,
    compose: { from: "jo@corp.example", coercionType: "text" },
    log: /plain text/,
    fetched: [],
  },
  {
    name: "setSignatureAsync fails: the client's signature stays on",
    handler: NEW,
    compose: { from: "jo@corp.example", setSignatureFails: "DataExceedsMaximumSize" },
    log: /setSignatureAsync: DataExceedsMaximumSize/,
  },
  {
    name: "new Outlook for Windows",
    handler: NEW,
    compose: { from: "jo@corp.example", hostName: "newOutlookWindows", platform: "PC" },
    inserted: JO_NEW,
  },
  {
    name: "Outlook mobile",
    handler: NEW,
    compose: { from: "jo@corp.example", hostName: "OutlookAndroid", platform: "Android" },
    inserted: JO_NEW,
  },
  {
    name: "classic Outlook on Windows: left to the signature files",
    handler: NEW,
    compose: { from: "jo@corp.example", hostName: "Outlook", platform: "PC" },
    fetched: [],
  },
  {
    name: "classic Outlook on Windows with no platform set: left to the signature files",
    handler: NEW,
    compose: { from: "jo@corp.example", hostName: "Outlook", platform: null },
    fetched: [],
  },
  {
    name: "classic Outlook on the Mac, which reads no signature files",
    handler: NEW,
    compose: { from: "jo@corp.example", hostName: "Outlook", platform: "Mac" },
    inserted: JO_NEW,
  },
];

for (const c of cases) {
  test(c.name, async () => {
    const { record, world, fired } = await runHandler(c.handler, c.compose);
    assert.equal(record.completed, 1, "event.completed() calls");
    assert.equal(record.calls[record.calls.length - 1], "completed", "nothing runs after event.completed()");
    if (c.inserted) {
      // The options object comes from the script's own realm: compared as data.
      assert.deepEqual(JSON.parse(JSON.stringify(record.signatures)), [
        { data: c.inserted, options: { coercionType: "html" } },
      ]);
      assert.ok(
        record.calls.indexOf("disableClientSignatureAsync") > record.calls.indexOf("setSignatureAsync"),
        "the client's signature is disabled once ours is in: " + record.calls.join(", ")
      );
    } else {
      assert.deepEqual(record.signatures, []);
      assert.equal(record.clientSignatureDisabled, false, "the client's signature stays when none is inserted");
    }
    if (c.log) {
      assert.equal(world.logs.length, 1, world.logs.join("\n"));
      assert.match(world.logs[0], c.log);
    } else {
      assert.deepEqual(world.logs, []);
    }
    if (c.fetched) assert.deepEqual(world.fetched, c.fetched);
    assert.deepEqual(fired, c.fired || [], "timers that had to fire");
    assert.deepEqual(world.aborted, c.aborted || []);
    assert.equal(world.timers.size, 0, "the deadline is cleared once the lookup ends");
  });
}
