// The add-in's page in a real browser: headless Chromium loads launchevent.html from nginx,
// over HTTPS, beside a folder that pennrove's /PUBLISH made of the test directory's users;
// Microsoft's office.js address is answered by the same server with the Office.js
// stand-in. The handler, run in that page, must insert exactly the bytes of the user's
// .web.htm.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { startNginx } = require("../testing/nginx.js");
const { startChromium, waitUntil } = require("../testing/chromium.js");
const { publishTestDirectory } = require("../testing/published.js");

const addinDir = path.join(__dirname, "..");
const OFFICE_HOST = "appsforoffice.microsoft.com";

test("the add-in page inserts the published signature in Chromium", { timeout: 60000 }, async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "pennrove-addin-browser-"));
  // Undone last first: the browser, the server, then their folder.
  const cleanups = [() => fs.rmSync(folder, { recursive: true, force: true })];
  t.after(async () => {
    while (cleanups.length) await cleanups.pop()();
  });

  const published = await publishTestDirectory(folder);
  // The test directory holds no address with non-ASCII letters that slapd will give out,
  // so one published user's folder is copied under such an address.
  const copied = path.join(published, "zoë@corp.example");
  fs.cpSync(path.join(published, "current.user@corp.example"), copied, { recursive: true });
  const copiedIndex = JSON.parse(fs.readFileSync(path.join(copied, "signatures.json"), "utf8"));
  fs.writeFileSync(path.join(copied, "signatures.json"), JSON.stringify({ ...copiedIndex, address: "zoë@corp.example" }));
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
  // The bytes of the address's default web form for new messages or replies, as its
  // signatures.json names it.
  const signaturesOf = (address) =>
    JSON.parse(fs.readFileSync(path.join(published, address, "signatures.json"), "utf8"));
  const publishedDefault = (address, kind) => {
    const index = signaturesOf(address);
    const signature = index.signatures.find((candidate) => candidate.name === index.defaults[kind]);
    return fs.readFileSync(path.join(published, address, signature.web));
  };
  const defaults = (address) => signaturesOf(address).defaults;
  // The test directory's users include one with other defaults for new messages and for
  // replies, and a desk's mailbox.
  assert.notEqual(defaults("sid.sales@corp.example").new, defaults("sid.sales@corp.example").reply);

  let record = await run("onNewMessageComposeHandler", { from: "zoë@corp.example" });
  assert.deepEqual(inserted(record), [publishedDefault("zoë@corp.example", "new")]);
  assert.equal(record.signatures[0].options.coercionType, "html");
  assert.equal(record.clientSignatureDisabled, true);
  assert.equal(record.completed, 1);

  record = await run("onNewMessageComposeHandler", { from: "sid.sales@corp.example", composeType: "reply" });
  assert.deepEqual(inserted(record), [publishedDefault("sid.sales@corp.example", "reply")]);
  record = await run("onNewMessageComposeHandler", { from: "sid.sales@corp.example" });
  assert.deepEqual(inserted(record), [publishedDefault("sid.sales@corp.example", "new")]);

  record = await run("onMessageFromChangedHandler", { from: "info@corp.example", profile: "zoë@corp.example" });
  assert.deepEqual(inserted(record), [publishedDefault("info@corp.example", "new")]);

  // No folder for the address: nginx answers 404, and the message is left alone.
  record = await run("onNewMessageComposeHandler", { from: "nobody@corp.example" });
  assert.deepEqual(record.signatures, []);
  assert.equal(record.clientSignatureDisabled, false);
  assert.equal(record.completed, 1);
  assert.ok(
    page.console.some((line) => /no signature published for nobody@corp\.example/.test(line)),
    page.console.join("\n")
  );

  // The gallery from the same site shows a user's signature from the folder and asks for
  // nothing outside it, not even a site icon from the server's root.
  const gallery = await browser.open(`${base}index.html`);
  const user = JSON.parse(fs.readFileSync(path.join(published, "index.json"), "utf8")).users.find(
    (candidate) => candidate.address === "current.user@corp.example"
  );
  await gallery.evaluate(`[...document.querySelectorAll("#results button")]
    .find((button) => button.querySelector(".address").textContent === ${JSON.stringify(user.address)}).click()`);
  const pictures = await waitUntil(() =>
    gallery.evaluateInFrame(
      `${encodeURIComponent(user.address)}/${encodeURIComponent(`${user.default}.web.htm`)}`,
      `document.readyState === "complete" && [...document.images].map((image) => image.naturalWidth)`
    )
  );
  assert.ok(pictures.every((width) => width > 0), String(pictures));
  assert.deepEqual(
    gallery.requests.filter((url) => !url.startsWith("data:") && !url.startsWith(base)),
    []
  );
});
