// Runs Debian's headless Chromium for one test and drives it with the DevTools protocol over
// --remote-debugging-pipe: JSON messages, each ended by a NUL byte, written to the
// browser's file descriptor 3 and read from its 4. No WebSocket client is needed.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { spawn } = require("node:child_process");

const CHROMIUM = "/usr/bin/chromium";

// Starts Chromium with a fresh profile in `folder`; `hostRules` is passed to
// --host-resolver-rules. Resolves with {open, stop}.
async function startChromium(folder, hostRules) {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: run scripts/install-deps.sh`);
  const args = [
    "--headless",
    "--disable-gpu",
    "--window-size=1200,800",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${path.join(folder, "profile")}`,
    "--remote-debugging-pipe",
    // The test's own certificate, for the test server only: every other name is unknown.
    "--ignore-certificate-errors",
    `--host-resolver-rules=${hostRules}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  args.push("about:blank");
  const errors = fs.openSync(path.join(folder, "chromium.log"), "w");
  const child = spawn(CHROMIUM, args, { stdio: ["ignore", "ignore", errors, "pipe", "pipe"] });
  fs.closeSync(errors);
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];

  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  let buffered = Buffer.alloc(0);
  fromBrowser.on("data", (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    for (let end; (end = buffered.indexOf(0)) >= 0; ) {
      const message = JSON.parse(buffered.subarray(0, end).toString("utf8"));
      buffered = buffered.subarray(end + 1);
      if (message.id && pending.has(message.id)) {
        const { resolve, reject } = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) reject(new Error(`${message.error.message} ${message.error.data || ""}`));
        else resolve(message.result);
      } else {
        for (const listener of listeners) listener(message);
      }
    }
  });
  let exited = false;
  child.on("exit", () => {
    exited = true;
    let log = "(no log)";
    try {
      log = fs.readFileSync(path.join(folder, "chromium.log"), "utf8");
    } catch {}
    for (const { reject } of pending.values()) reject(new Error(`Chromium ended:\n${log}`));
    pending.clear();
  });

  function send(method, params = {}, sessionId) {
    return new Promise((resolve, reject) => {
      if (exited) return reject(new Error("Chromium has ended"));
      const id = nextId++;
      pending.set(id, { resolve, reject });
      toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    });
  }

  function waitFor(predicate) {
    return new Promise((resolve) => {
      const listener = (message) => {
        if (predicate(message)) {
          listeners.splice(listeners.indexOf(listener), 1);
          resolve(message);
        }
      };
      listeners.push(listener);
    });
  }

  await send("Browser.getVersion");

  // Opens `url` in a new page and resolves, once it has loaded, with
  // {evaluate(expression), evaluateInFrame(urlPart, expression), screenshot(file),
  // console, requests}: evaluate awaits the expression's promise and returns its value;
  // evaluateInFrame does the same in the page's frame whose URL holds `urlPart`, in a
  // world of its own, so also in a frame whose sandbox forbids scripts; screenshot saves
  // the page as a PNG; console holds the page's console lines and requests the URL of
  // every request the page and its frames made (frames in other processes too).
  async function open(url) {
    const { targetId } = await send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
    const consoleLines = [];
    const requests = [];
    // The page's session and those of its frames that run in processes of their own.
    const sessions = new Set([sessionId]);
    listeners.push((message) => {
      if (!sessions.has(message.sessionId)) return;
      if (message.method === "Runtime.consoleAPICalled" && message.sessionId === sessionId) {
        consoleLines.push(message.params.args.map((arg) => arg.value).join(" "));
      } else if (message.method === "Network.requestWillBeSent") {
        requests.push(message.params.request.url);
      } else if (message.method === "Target.attachedToTarget") {
        const child = message.params.sessionId;
        sessions.add(child);
        watchFrames(child).catch(() => {});
      }
    });
    // Each session reports its requests and the frames it starts, which wait until then.
    async function watchFrames(session) {
      await send("Network.enable", {}, session);
      await send("Page.enable", {}, session);
      await send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: true, flatten: true }, session);
      if (session !== sessionId) await send("Runtime.runIfWaitingForDebugger", {}, session);
    }
    await watchFrames(sessionId);
    await send("Runtime.enable", {}, sessionId);
    const loaded = waitFor((message) => message.sessionId === sessionId && message.method === "Page.loadEventFired");
    const navigation = await send("Page.navigate", { url }, sessionId);
    if (navigation.errorText) throw new Error(`${url}: ${navigation.errorText}`);
    await loaded;
    async function evaluateIn(session, expression, contextId) {
      const { result, exceptionDetails } = await send(
        "Runtime.evaluate",
        { expression, awaitPromise: true, returnByValue: true, contextId },
        session
      );
      if (exceptionDetails) {
        const reason = (exceptionDetails.exception && exceptionDetails.exception.description) || exceptionDetails.text;
        throw new Error(`${expression}: ${reason}`);
      }
      return result.value;
    }
    const evaluate = (expression) => evaluateIn(sessionId, expression);
    async function evaluateInFrame(urlPart, expression) {
      const frames = (tree) => [tree.frame].concat(...(tree.childFrames || []).map(frames));
      for (const session of sessions) {
        const { frameTree } = await send("Page.getFrameTree", {}, session);
        const frame = frames(frameTree).find((candidate) => candidate.url.includes(urlPart));
        if (!frame) continue;
        const { executionContextId } = await send(
          "Page.createIsolatedWorld",
          { frameId: frame.id, worldName: "test" },
          session
        );
        return evaluateIn(session, expression, executionContextId);
      }
      throw new Error(`no frame of ${urlPart}`);
    }
    async function screenshot(file) {
      const { data } = await send("Page.captureScreenshot", { format: "png" }, sessionId);
      fs.writeFileSync(file, Buffer.from(data, "base64"));
    }
    return { evaluate, evaluateInFrame, screenshot, console: consoleLines, requests };
  }

  function stop() {
    return new Promise((resolve) => {
      if (exited) return resolve();
      child.on("exit", resolve);
      send("Browser.close").catch(() => {});
      setTimeout(() => child.kill("SIGKILL"), 5000).unref();
    });
  }

  return { open, stop };
}

// Resolves with the first true value `check` gives (it may throw until then), polling
// for at most 10 seconds: for what a page does after an event, such as a frame loading.
async function waitUntil(check) {
  const deadline = Date.now() + 10000;
  for (;;) {
    let failure = null;
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      failure = error;
    }
    if (Date.now() > deadline) throw failure || new Error("the page did not get there in 10 seconds");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

module.exports = { startChromium, waitUntil };
