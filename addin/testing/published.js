// Makes a published folder the way an admin does: pennrove's /PUBLISH with the sample
// rules (examples/rules.ini) against the test directory server (pennrove_test_directory,
// a throwaway slapd with a few users that have mail addresses, one of them not ASCII).
// `build` is a build folder holding both programs.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { spawn, execFileSync } = require("node:child_process");

const root = path.join(__dirname, "..", "..");

// The build folder the browser tests use: PENNROVE_BROWSER_BUILD, else build/posix.
function buildFolder() {
  return path.resolve(root, process.env.PENNROVE_BROWSER_BUILD || "build/posix");
}

// Starts the test directory server; resolves with {address, stop}.
function startTestDirectory(build) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(build, "tests", "pennrove_test_directory"), [], {
      stdio: ["pipe", "pipe", "inherit"],
    });
    let output = "";
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`the test directory ended (${code}) before it started: ${output}`)));
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const end = output.indexOf("\n");
      if (end < 0) return;
      child.removeAllListeners("exit");
      const stop = () =>
        new Promise((done) => {
          if (child.exitCode !== null) return done();
          child.on("exit", done);
          child.stdin.end();
        });
      resolve({ address: output.slice(0, end).split(" ")[0], stop });
    });
  });
}

// Publishes the test directory's users into `<work>/published` and returns that folder.
async function publishTestDirectory(work, build = buildFolder()) {
  const folder = path.join(work, "published");
  const home = path.join(work, "home");
  fs.mkdirSync(home, { recursive: true });
  const directory = await startTestDirectory(build);
  try {
    execFileSync(
      path.join(build, "pennrove"),
      [`/PUBLISH:${folder}`, `/RULES:${path.join(root, "examples", "rules.ini")}`, `/DOMAIN:${directory.address}`],
      { env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, "data") }, stdio: "pipe" }
    );
  } finally {
    await directory.stop();
  }
  return folder;
}

module.exports = { buildFolder, publishTestDirectory };
