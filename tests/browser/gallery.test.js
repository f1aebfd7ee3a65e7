// The gallery of a published folder in a real browser: headless Chromium opens index.html
// as a file, the way an admin opens it from a share. Over a folder that pennrove's
// /PUBLISH made of the test directory's users, the page must show each user's default
// signature in its frame with its pictures loaded, and a .web.htm opened alone must
// render with its pictures; neither may ask for anything outside the folder. Over a
// folder of a few thousand users that the test makes itself (the directory server has a
// few), the page must list them a page at a time, narrow them by a search, let a user's
// other signatures be chosen, and show directory values only as text.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { execFileSync } = require("node:child_process");
const { startChromium, waitUntil } = require("../../addin/testing/chromium.js");
const { buildFolder, publishTestDirectory } = require("../../addin/testing/published.js");

const root = path.join(__dirname, "..", "..");
const build = buildFolder();
const logs = path.resolve(root, process.env.PENNROVE_BROWSER_LOGS || "build/logs");
const picture = fs.readFileSync(path.join(root, "addin", "src", "assets", "icon-64.png")).toString("base64");

const HOSTILE = "</script><script>alert(1)</script><img src=x onerror=alert(2)>";
const USERS = 3000;

// The users of the folder: generated ones in three domains, and a few that matter.
function makeUsers() {
  const users = [];
  const domains = ["corp.example", "sales.corp.example", "eu.corp.example"];
  for (let i = 0; i < USERS - 3; i++) {
    const login = `u${String(i).padStart(5, "0")}`;
    users.push({ address: `${login}@${domains[i % 3]}`, name: `User ${i} Example`, login, signatures: ["acme"] });
  }
  users.push({ address: "jo@corp.example", name: "Jo Smith", login: "jo", signatures: ["acme", "acme-reply"] });
  users.push({ address: "zoë@corp.example", name: "Zoë Brontë", login: "zoe", signatures: ["acme"] });
  users.push({ address: "mallory@corp.example", name: HOSTILE, login: "mallory", signatures: ["acme"] });
  return users.sort((a, b) => (a.address < b.address ? -1 : a.address > b.address ? 1 : 0));
}

const escapeHtml = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

// A published folder as the publish mode lays it out: <address>/ with each signature's
// .web.htm (pictures as data: URIs) and signatures.json, and index.json with index.html.
function publish(folder, users) {
  for (const user of users) {
    const userFolder = path.join(folder, user.address);
    fs.mkdirSync(userFolder, { recursive: true });
    for (const name of user.signatures) {
      fs.writeFileSync(
        path.join(userFolder, `${name}.web.htm`),
        `<html><head><meta charset="utf-8"></head><body><table><tr>` +
          `<td><img src="data:image/png;base64,${picture}" width="64" height="64"></td>` +
          `<td><b>${escapeHtml(user.name)}</b><br><span id="signature">${name}</span></td></tr></table>` +
          // A script in a signature must not run in the gallery's frame.
          `<script>document.body.dataset.ran = "yes";</script></body></html>\r\n`
      );
    }
    fs.writeFileSync(
      path.join(userFolder, "signatures.json"),
      JSON.stringify({
        address: user.address,
        signatures: user.signatures.map((name) => ({ name, web: `${name}.web.htm` })),
        defaults: { new: user.signatures[0], reply: user.signatures[1] || user.signatures[0] },
      })
    );
  }
  const index = {
    version: 1,
    users: users.map((user) => ({
      address: user.address,
      name: user.name,
      login: user.login,
      signatures: user.signatures,
      default: user.signatures[0],
    })),
  };
  fs.writeFileSync(path.join(folder, "index.json"), JSON.stringify(index));
  execFileSync(path.join(build, "tests", "pennrove_gallery_page"), [
    path.join(folder, "index.json"),
    path.join(folder, "index.html"),
  ]);
}

// What the shown signature's frame holds, once it and its pictures have loaded.
const FRAME_STATE = `new Promise((resolve) => {
  const done = () => resolve({
    text: document.body.innerText,
    scriptRan: document.body.dataset.ran === "yes",
    pictures: [...document.images].map((image) => image.complete ? image.naturalWidth : -1),
  });
  document.readyState === "complete" ? done() : addEventListener("load", done);
})`;

function outsideRequests(requests, folderUrl) {
  return requests.filter((url) => !url.startsWith("data:") && !url.startsWith(folderUrl));
}

async function makeWork(t, name) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), `pennrove-${name}-`));
  const cleanups = [() => fs.rmSync(work, { recursive: true, force: true })];
  t.after(async () => {
    while (cleanups.length) await cleanups.pop()();
  });
  // Every name is unknown to the browser: a request for one would fail, and shows in
  // the request log.
  const browser = await startChromium(work, "MAP * ~NOTFOUND");
  cleanups.push(browser.stop);
  return { work, browser };
}

async function saveScreenshot(t, page, name) {
  fs.mkdirSync(logs, { recursive: true });
  const file = path.join(logs, name);
  await page.screenshot(file);
  t.diagnostic(`screenshot of the gallery: ${file}`);
}

const listedIn = (page) =>
  page.evaluate(`[...document.querySelectorAll("#results button")].map((button) => ({
    name: button.querySelector(".name").textContent,
    address: button.querySelector(".address").textContent,
  }))`);

const chooseIn = (page, address) =>
  page.evaluate(`[...document.querySelectorAll("#results button")]
    .find((button) => button.querySelector(".address").textContent === ${JSON.stringify(address)}).click()`);

test("the gallery of a publish shows each user's default signature", { timeout: 90000 }, async (t) => {
  const { work, browser } = await makeWork(t, "gallery-published");
  const folder = await publishTestDirectory(work, build);
  const index = JSON.parse(fs.readFileSync(path.join(folder, "index.json"), "utf8"));
  const folderUrl = pathToFileURL(folder).href + "/";
  const page = await browser.open(`${folderUrl}index.html`);

  assert.deepEqual(
    await listedIn(page),
    index.users.map((user) => ({ name: user.name || user.address, address: user.address }))
  );
  const shownUsers = index.users.filter((user) => user.default);
  assert.ok(shownUsers.length >= 3, JSON.stringify(index.users));
  let mostPictures = { count: -1 };
  for (const user of shownUsers) {
    await chooseIn(page, user.address);
    const file = `${encodeURIComponent(user.address)}/${encodeURIComponent(`${user.default}.web.htm`)}`;
    const frame = await waitUntil(() => page.evaluateInFrame(file, FRAME_STATE));
    const published = fs.readFileSync(path.join(folder, user.address, `${user.default}.web.htm`), "utf8");
    assert.ok(frame.text.includes(user.name), `${user.address}: ${frame.text}`);
    assert.equal(frame.pictures.length, (published.match(/<img\b/gi) || []).length, user.address);
    assert.ok(frame.pictures.every((width) => width > 0), `${user.address}: ${frame.pictures}`);
    if (frame.pictures.length > mostPictures.count) mostPictures = { count: frame.pictures.length, user };
  }
  assert.ok(mostPictures.count >= 2, "a logo and the user's photo");
  // The screenshot shows the signature with the most pictures.
  await chooseIn(page, mostPictures.user.address);
  await waitUntil(() =>
    page.evaluateInFrame(
      `${encodeURIComponent(mostPictures.user.address)}/${encodeURIComponent(`${mostPictures.user.default}.web.htm`)}`,
      FRAME_STATE
    )
  );
  await saveScreenshot(t, page, "gallery.png");
  assert.deepEqual(outsideRequests(page.requests, folderUrl), []);
  assert.deepEqual(page.console, []);

  // Each user's .web.htm alone, with the pictures of the template and the user's photo.
  for (const user of shownUsers) {
    const own = `${folderUrl}${encodeURIComponent(user.address)}/${encodeURIComponent(`${user.default}.web.htm`)}`;
    const alone = await browser.open(own);
    const { pictures } = await alone.evaluate(FRAME_STATE);
    assert.ok(pictures.every((width) => width > 0), `${user.address}: ${pictures}`);
    assert.deepEqual(
      alone.requests.filter((url) => !url.startsWith("data:") && url !== own),
      []
    );
  }
});

test("the gallery pages through 3,000 users, finds them and shows names as text", { timeout: 90000 }, async (t) => {
  const { work, browser } = await makeWork(t, "gallery-3000");
  const folder = path.join(work, "published");
  const users = makeUsers();
  publish(folder, users);
  const folderUrl = pathToFileURL(folder).href + "/";
  const page = await browser.open(`${folderUrl}index.html`);
  const state = () =>
    page.evaluate(`({
      summary: document.getElementById("summary").textContent,
      count: document.getElementById("count").textContent,
      listed: [...document.querySelectorAll("#results button")].map((button) => ({
        name: button.querySelector(".name").textContent,
        address: button.querySelector(".address").textContent,
      })),
      scripts: document.scripts.length,
      pictures: document.images.length,
    })`);
  const search = (terms) =>
    page.evaluate(`(() => {
      const box = document.getElementById("search");
      box.value = ${JSON.stringify(terms)};
      box.dispatchEvent(new Event("input"));
    })()`);
  const choose = (address) => chooseIn(page, address);

  // The first page of users, in the index's order, and no more elements than that.
  let shown = await state();
  assert.equal(shown.summary, "3,000 users");
  assert.equal(shown.count, "Showing 1\u201350 of 3,000 users");
  assert.deepEqual(
    shown.listed.map((user) => user.address),
    users.slice(0, 50).map((user) => user.address)
  );
  await page.evaluate(`document.getElementById("next").click()`);
  shown = await state();
  assert.equal(shown.listed[0].address, users[50].address);
  assert.equal(shown.count, "Showing 51\u2013100 of 3,000 users");

  // A search narrows the list: by part of an address, by login, by a name without its accents.
  await search("sales.corp");
  shown = await state();
  const inSales = users.filter((user) => user.address.includes("sales.corp")).length;
  assert.equal(shown.count, `Showing 1\u201350 of ${inSales.toLocaleString("en-US")} users`);
  assert.ok(shown.listed.every((user) => user.address.includes("sales.corp")));
  await search("U01234");
  assert.deepEqual((await state()).listed, [{ name: "User 1234 Example", address: "u01234@sales.corp.example" }]);
  await search("zoe bronte");
  assert.deepEqual((await state()).listed, [{ name: "Zoë Brontë", address: "zoë@corp.example" }]);

  // Choosing her shows her signature from her folder, whose name is not ASCII.
  await choose("zoë@corp.example");
  let frame = await waitUntil(() => page.evaluateInFrame("zo%C3%AB%40corp.example/acme.web.htm", FRAME_STATE));
  assert.match(frame.text, /Zoë Brontë/);
  assert.deepEqual(frame.pictures, [64]);
  assert.equal(frame.scriptRan, false, "the frame is sandboxed");

  // A user's other signatures can be chosen; the default comes first.
  await search("jo@corp");
  await choose("jo@corp.example");
  const options = await page.evaluate(
    `[...document.getElementById("signature").options].map((option) => [option.textContent, option.selected])`
  );
  assert.deepEqual(options, [
    ["acme (default for new messages)", true],
    ["acme-reply", false],
  ]);
  frame = await waitUntil(() => page.evaluateInFrame("jo%40corp.example/acme.web.htm", FRAME_STATE));
  assert.match(frame.text, /Jo Smith\s+acme$/);
  await page.evaluate(`(() => {
    const select = document.getElementById("signature");
    select.selectedIndex = 1;
    select.dispatchEvent(new Event("change"));
  })()`);
  frame = await waitUntil(() => page.evaluateInFrame("jo%40corp.example/acme-reply.web.htm", FRAME_STATE));
  assert.match(frame.text, /Jo Smith\s+acme-reply$/);
  assert.deepEqual(frame.pictures, [64]);

  // A name that is markup stays text, in the list and above the signature.
  await search("mallory");
  await choose("mallory@corp.example");
  shown = await state();
  assert.deepEqual(shown.listed, [{ name: HOSTILE, address: "mallory@corp.example" }]);
  assert.equal(await page.evaluate(`document.getElementById("user-name").textContent`), HOSTILE);
  assert.equal(shown.scripts, 2, "the page's own two script elements and no more");
  assert.equal(shown.pictures, 0);
  await waitUntil(() => page.evaluateInFrame("mallory%40corp.example/acme.web.htm", FRAME_STATE));

  await search("jo smith");
  await choose("jo@corp.example");
  await waitUntil(() => page.evaluateInFrame("jo%40corp.example/acme.web.htm", FRAME_STATE));
  await saveScreenshot(t, page, "gallery-3000-users.png");

  assert.deepEqual(outsideRequests(page.requests, folderUrl), []);
  assert.deepEqual(page.console, []);

  // A link to a user opens the gallery at that user.
  const linked = await browser.open(`${folderUrl}index.html#${encodeURIComponent("zoë@corp.example")}`);
  assert.equal(await linked.evaluate(`document.getElementById("user-name").textContent`), "Zoë Brontë");
});
