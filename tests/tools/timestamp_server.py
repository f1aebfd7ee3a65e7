#!/usr/bin/env python3
"""A throwaway RFC 3161 time-stamp server on 127.0.0.1, for the signing test of the
package: it answers each POSTed time-stamp query with openssl's own time-stamp reply,
signed by the certificate and key given.

Usage: timestamp_server.py <folder> <certificate.pem> <key.pem>

Prints the server's URL on its first line, then serves until its standard input closes.
The folder holds its configuration and serial number file.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

CONFIG = """[tsa]
default_tsa = tsa_config
[tsa_config]
serial = {folder}/serial
crypto_device = builtin
signer_cert = {certificate}
signer_key = {key}
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def main():
    folder, certificate, key = (os.path.abspath(path) for path in sys.argv[1:4])
    config = os.path.join(folder, "tsa.cnf")
    open(config, "w").write(CONFIG.format(folder=folder, certificate=certificate, key=key))
    open(os.path.join(folder, "serial"), "w").write("01\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            with tempfile.TemporaryDirectory(dir=folder) as scratch:
                request, reply = os.path.join(scratch, "query.tsq"), os.path.join(scratch, "reply.tsr")
                open(request, "wb").write(query)
                made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", request,
                                       "-out", reply], capture_output=True)
                if made.returncode != 0:
                    self.send_error(400, made.stderr.decode(errors="replace").strip()[:200])
                    return
                body = open(reply, "rb").read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
