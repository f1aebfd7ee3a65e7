// The add-in's page in a real browser: headless Chromium loads launchevent.html from nginx,
// over HTTPS, beside a published folder this test makes; Microsoft's office.js address is
// answered by the same server with the Office.js stand-in. The handler, run in that page,
// must insert exactly the bytes of the user's .web.htm.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { startNginx } = require("../testing/nginx.js");
const { startChromium } = require("../testing/chromium.js");

const addinDir = path.join(__dirname, "..");
const OFFICE_HOST = "appsforoffice.microsoft.com";
const icon = fs.readFileSync(path.join(addinDir, "src", "assets", "icon-64.png")).toString("base64");

// Each user's published folder, as pennrove's publish mode lays it out.
const users = {
  "jo@corp.example": {
    index: {
      address: "jo@corp.example",
      signatures: [
        { name: "acme", web: "acme.web.htm" },
        { name: "acme-reply", web: "acme-reply.web.htm" },
      ],
      defaults: { new: "acme", reply: "acme-reply" },
    },
    files: {
      "acme.web.htm": `<html><head><meta charset="utf-8"><style>td{font:10pt Arial}</style></head>\r\n<body><table><tr><td><img src="data:image/png;base64,${icon}" width="64"></td>\r\n<td><b>Jo Smith</b><br>Sales &amp; Marketing<br>+44 20 7946 0000</td></tr></table></body></html>\r\n`,
      "acme-reply.web.htm": "<p>Jo Smith · Acme Ltd</p>\n",
    },
  },
  "zoë@corp.example": {
    index: {
      address: "zoë@corp.example",
      signatures: [{ name: "acme", web: "acme.web.htm" }],
      defaults: { new: "acme", reply: null },
    },
    files: { "acme.web.htm": "<p>Zoë Brontë — Ærø office</p>\r\n<p>Ĳssel, Łódź</p>\r\n" },
  },
};

test("the add-in page inserts the published signature in Chromium", { timeout: 60000 }, async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "pennrove-addin-browser-"));
  // Undone last first: the browser, the server, then their folder.
  const cleanups = [() => fs.rmSync(folder, { recursive: true, force: true })];
  t.after(async () => {
    while (cleanups.length) await cleanups.pop()();
  });

  const published = path.join(folder, "published");
  for (const [address, user] of Object.entries(users)) {
    const userFolder = path.join(published, address);
    fs.mkdirSync(userFolder, { recursive: true });
    fs.writeFileSync(path.join(userFolder, "signatures.json"), JSON.stringify(user.index));
    for (const [name, text] of Object.entries(user.files)) fs.writeFileSync(path.join(userFolder, name), text);
  }
  const office = path.join(folder, "office", "lib", "1", "hosted");
  fs.mkdirSync(office, { recursive: true });
  fs.copyFileSync(path.join(addinDir, "testing", "office-stand-in.js"), path.join(office, "office.js"));

  // The published folder and the add-in's files are served from folders of their own, as
  // README's nginx example has it; the add-in is made for the port once it is known.
  const built = path.join(folder, "built");
  const server = await startNginx(
    folder,
    ["127.0.0.1", OFFICE_HOST],
    (port, ssl) => `
  server {
    listen 127.0.0.1:${port} ssl default_server;
    ${ssl}
    charset utf-8;
    charset_types text/html application/json application/javascript;
    location /pennrove/addin/ { alias ${built}/addin/; }
    location /pennrove/ { alias ${published}/; }
  }
  server {
    listen 127.0.0.1:${port} ssl;
    server_name ${OFFICE_HOST};
    ${ssl}
    root ${path.join(folder, "office")};
  }`
  );
  cleanups.push(server.stop);
  const base = `https://127.0.0.1:${server.port}/pennrove/`;
  execFileSync("python3", [
    path.join(addinDir, "make_addin.py"),
    path.join(addinDir, "addin.config.json"),
    built,
    "1.0.0",
    base,
  ]);

  const browser = await startChromium(
    folder,
    `MAP ${OFFICE_HOST} 127.0.0.1:${server.port}, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1`
  );
  cleanups.push(browser.stop);
  const page = await browser.open(`${base}addin/launchevent.html`);
  assert.equal(await page.evaluate("typeof officeStandIn"), "object", "office.js was not loaded from its address");

  const run = (handler, compose) =>
    page.evaluate(`officeStandIn.run(${JSON.stringify(handler)}, ${JSON.stringify(compose)})`);
  const inserted = (record) => record.signatures.map((signature) => Buffer.from(signature.data, "utf8"));
  const published_ = (address, name) => fs.readFileSync(path.join(published, address, name));

  let record = await run("onNewMessageComposeHandler", { from: "zoë@corp.example" });
  assert.deepEqual(inserted(record), [published_("zoë@corp.example", "acme.web.htm")]);
  assert.equal(record.signatures[0].options.coercionType, "html");
  assert.equal(record.clientSignatureDisabled, true);
  assert.equal(record.completed, 1);

  record = await run("onNewMessageComposeHandler", { from: "jo@corp.example", composeType: "reply" });
  assert.deepEqual(inserted(record), [published_("jo@corp.example", "acme-reply.web.htm")]);

  record = await run("onMessageFromChangedHandler", { from: "jo@corp.example", profile: "zoë@corp.example" });
  assert.deepEqual(inserted(record), [published_("jo@corp.example", "acme.web.htm")]);

  // No folder for the address: nginx answers 404, and the message is left alone.
  record = await run("onNewMessageComposeHandler", { from: "nobody@corp.example" });
  assert.deepEqual(record.signatures, []);
  assert.equal(record.clientSignatureDisabled, false);
  assert.equal(record.completed, 1);
  assert.ok(
    page.console.some((line) => /no signature published for nobody@corp\.example/.test(line)),
    page.console.join("\n")
  );
});
