#!/usr/bin/python3
"""A loopback HTTPS server for the join request's tests (test CA, 127.0.0.1).

Usage: https_standin.py <dir>
  GET /config.js: the text of <dir>/config.js with the status in
  <dir>/status (200 when missing). A Kontur-like guest interface:
  POST /api/authorize/session answers a token and an anonymousId;
  GET /api/rooms/<room>: "open" a conference, "closed" allowAnonymous false,
  "r401", "r403", "r404", "r500" those statuses without a conference,
  "r500c" status 500 with a conference.
Prints "port <n>", then "http <method> <path> <authorization> <body>".
"""
import http.server
import json
import os
import ssl
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "media"))
from ws_tls_server import make_certs  # noqa: E402

if len(sys.argv) != 2:
    print("usage: tests/meetings/jitsi/https_standin.py <dir>", file=sys.stderr)
    sys.exit(2)
D = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def answer(self, status, body, kind="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def note(self, body=b""):
        print("http", self.command, self.path, self.headers.get("Authorization"), body.decode(), flush=True)

    def do_GET(self):
        self.note()
        if self.path == "/config.js":
            status = 200
            if os.path.exists(os.path.join(D, "status")):
                status = int(open(os.path.join(D, "status")).read())
            self.answer(status, open(os.path.join(D, "config.js"), "rb").read(), "application/javascript")
            return
        room = self.path.rsplit("/", 1)[-1]
        if room == "open":
            self.answer(200, json.dumps({"conferenceId": "conf-1"}).encode())
        elif room == "closed":
            self.answer(200, json.dumps({"conferenceId": "conf-1", "allowAnonymous": False}).encode())
        elif room == "r500c":
            self.answer(500, json.dumps({"conferenceId": "conf-2"}).encode())
        elif room.startswith("r") and room[1:].isdigit():
            self.answer(int(room[1:]), b"{}")
        else:
            self.answer(404, b"")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.note(body)
        self.answer(200, json.dumps({"token": "tok/1", "anonymousId": "anon-7"}).encode())


key, cert = make_certs(D, "trusted")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
print("port", server.server_address[1], flush=True)
server.serve_forever()
