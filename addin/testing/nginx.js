// Runs Debian's nginx for one test: HTTPS on a free loopback port, a configuration and
// certificate of the test's own in its folder, in the foreground as one process so that
// stopping the child stops the server.
"use strict";
const fs = require("node:fs");
const net = require("node:net");
const path = require("node:path");
const { execFileSync, spawn } = require("node:child_process");

const NGINX = "/usr/sbin/nginx";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function connects(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
  });
}

// A self-signed certificate for the names the browser is sent to.
function makeCertificate(folder, names) {
  const altNames = names.map((name) => (/^[\d.]+$/.test(name) ? `IP:${name}` : `DNS:${name}`)).join(",");
  execFileSync(
    "openssl",
    ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=pennrove test"]
      .concat(["-addext", `subjectAltName=${altNames}`])
      .concat(["-keyout", path.join(folder, "key.pem"), "-out", path.join(folder, "cert.pem")]),
    { stdio: "ignore" }
  );
}

// Starts nginx in `folder` with `servers(port)`, the server blocks, which may use
// ${ssl} for the certificate lines. Resolves with {port, stop, log}.
async function startNginx(folder, names, servers) {
  if (!fs.existsSync(NGINX)) throw new Error(`${NGINX} is missing: run scripts/install-deps.sh`);
  makeCertificate(folder, names);
  const ssl = `ssl_certificate ${folder}/cert.pem; ssl_certificate_key ${folder}/key.pem;`;
  const log = path.join(folder, "error.log");
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const temp = (name) => `${name}_temp_path ${folder}/${name};`;
    fs.writeFileSync(
      path.join(folder, "nginx.conf"),
      `daemon off;
master_process off;
pid ${folder}/nginx.pid;
error_log ${log} info;
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log ${folder}/access.log;
  ${["client_body", "proxy", "fastcgi", "uwsgi", "scgi"].map(temp).join("\n  ")}
${servers(port, ssl)}
}
`
    );
    const child = spawn(NGINX, ["-p", folder, "-e", log, "-c", path.join(folder, "nginx.conf")], { stdio: "ignore" });
    let exited = false;
    child.on("exit", () => (exited = true));
    for (let wait = 0; wait < 100 && !exited; wait++) {
      if (await connects(port)) {
        const stop = () =>
          new Promise((resolve) => {
            if (exited) return resolve();
            child.on("exit", resolve);
            child.kill("SIGTERM");
          });
        return { port, stop, log };
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (!exited) child.kill("SIGKILL");
    const text = fs.existsSync(log) ? fs.readFileSync(log, "utf8") : "(no log)";
    // Another process may have taken the port between our look and nginx's bind.
    if (attempt >= 3 || !/Address already in use/.test(text)) throw new Error(`nginx did not start:\n${text}`);
  }
}

module.exports = { startNginx };
