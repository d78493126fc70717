#!/usr/bin/env python3
"""A local speed-test server for the network test's checks: "/__down?bytes=N"
answers N bytes, "/__up" takes a POST body, and the probe-list path answers
the JSON given. It listens on 127.0.0.1 (or --host) on a free port, which it
writes to --port-file once it listens; every request line is appended to
--log. The test that starts it ends it by its process id.

    speedtest_server.py --port-file P [--host 127.0.0.2] [--log L]
        [--probes FILE] [--probes-bytes N] [--down-status 404] [--endless]
"""
import argparse
import http.server
import os
import socketserver
import sys

ARGS = None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def note(self):
        if ARGS.log:
            with open(ARGS.log, "a") as f:
                f.write(self.command + " " + self.path + "\n")

    def do_GET(self):
        self.note()
        if self.path.startswith("/__down"):
            size = 0
            for part in self.path.partition("?")[2].split("&"):
                if part.startswith("bytes="):
                    size = int(part[6:] or 0)
            if size and ARGS.down_status != 200:
                self.send_response(ARGS.down_status)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            endless = ARGS.endless and size > 0
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if not endless:
                self.send_header("Content-Length", str(size))
            else:
                self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"0" * 65536
            try:
                while endless or size > 0:
                    n = len(chunk) if endless else min(size, len(chunk))
                    self.wfile.write(chunk[:n])
                    size -= n
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if self.path.startswith("/internet/api/v0/get-probes"):
            if ARGS.probes_bytes:
                body = b"[" + b" " * ARGS.probes_bytes + b"]"
            else:
                with open(ARGS.probes, "rb") as f:
                    body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        self.note()
        length = int(self.headers.get("Content-Length", "0"))
        try:
            while length > 0:
                got = self.rfile.read(min(length, 65536))
                if not got:
                    break
                length -= len(got)
        except (BrokenPipeError, ConnectionResetError):
            return
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients abort transfers at the end of a test


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port-file", required=True)
    p.add_argument("--log")
    p.add_argument("--probes")
    p.add_argument("--probes-bytes", type=int, default=0)
    p.add_argument("--down-status", type=int, default=200)
    p.add_argument("--endless", action="store_true")
    ARGS = p.parse_args()
    server = Server((ARGS.host, 0), Handler)
    tmp = ARGS.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, ARGS.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
