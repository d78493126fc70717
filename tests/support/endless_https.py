#!/usr/bin/python3
"""A loopback HTTPS server that answers every request with status 200 and a
chunked body that never ends (up to 256 MiB a connection, past any bound a
client should keep), for the tests of what the clients read from a server.

Usage: endless_https.py <dir> [<answers.json>]
Writes its test CA to <dir>/ca.pem and prints "port <n>", then for each
request "request <method> <path>" and, when the client stops reading,
"sent <bytes of body>". A request whose path (without the query) answers.json
names is answered with its text in full instead, so that the request after
it is the endless one."""
import http.server
import json
import os
import ssl
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "meetings", "media"))
from ws_tls_server import make_certs  # noqa: E402

LIMIT = 256 << 20
PIECE = b'{"filler":"' + b"x" * 65536


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def endless(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        print("request", self.command, self.path, flush=True)
        fixed = ANSWERS.get(self.path.split("?")[0])
        if fixed is not None:
            body = fixed.encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_response(200)
        kind = "application/sdp" if "sdp" in (self.headers.get("Content-Type") or "") else "application/json"
        self.send_header("Content-Type", kind)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        sent = 0
        chunk = b"%x\r\n" % len(PIECE) + PIECE + b"\r\n"
        try:
            if kind == "application/sdp":
                first = b"v=0\r\n"
                self.wfile.write(b"%x\r\n" % len(first) + first + b"\r\n")
            while sent < LIMIT:
                self.wfile.write(chunk)
                sent += len(PIECE)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass
        print("sent", sent, flush=True)
        self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = endless


if len(sys.argv) not in (2, 3) or not os.path.isdir(sys.argv[1]):
    print("usage: endless_https.py <dir> [<answers.json>] (a folder for the test CA, and the "
          "paths answered in full)", file=sys.stderr)
    sys.exit(2)
D = sys.argv[1]
ANSWERS = {}
if len(sys.argv) == 3:
    with open(sys.argv[2], encoding="utf-8") as f:
        ANSWERS = json.load(f)
key, cert = make_certs(D, "trusted")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
print("port", server.server_address[1], flush=True)
server.serve_forever()
