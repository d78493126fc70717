#!/usr/bin/env python3
"""A stand-in update service on 127.0.0.1 for trying the in-app updater.

    tools/fake_update_server.py PKG_DIR [--port-file FILE]

Answers POST /api/v1/update with PKG_DIR/feed.json, each file entry's "url"
made absolute with this server's address, and serves the files of PKG_DIR
by name (GET /NAME). Listens on a free port, printed on the first line of
standard output and written to --port-file. Stop it by its process id.
"""
import argparse
import http.server
import json
import os
import sys


def main() -> int:
    parser = argparse.ArgumentParser(prog="tools/fake_update_server.py",
                                     description="A stand-in update service on 127.0.0.1.")
    parser.add_argument("pkg_dir", metavar="PKG_DIR",
                        help="the folder holding feed.json and the packages it names")
    parser.add_argument("--port-file", metavar="FILE", help="where to write the port it listens on")
    args = parser.parse_args()
    root = os.path.abspath(args.pkg_dir)
    if not os.path.isfile(os.path.join(root, "feed.json")):
        inner = os.path.join(args.pkg_dir, "pkg")
        if os.path.isfile(os.path.join(inner, "feed.json")):
            parser.error("%s holds no feed.json: tools/make-update-package.sh BINARY DIR writes it into DIR/pkg, "
                         "so serve %s" % (args.pkg_dir, inner))
        parser.error("%s holds no feed.json (make one with tools/make-update-package.sh)" % args.pkg_dir)
    port_file = args.port_file

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, fmt, *args):
            sys.stderr.write("fake_update_server: " + (fmt % args) + "\n")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            self.rfile.read(length)
            if self.path != "/api/v1/update":
                self.send_error(404)
                return
            with open(os.path.join(root, "feed.json")) as f:
                feed = json.load(f)
            base = "http://127.0.0.1:%d/" % self.server.server_address[1]
            for entry in feed.get("files", {}).values():
                entry["url"] = base + entry["url"]
            body = json.dumps(feed).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            name = self.path.lstrip("/")
            path = os.path.join(root, name)
            if "/" in name or name in ("", ".", "..") or not os.path.isfile(path):
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/gzip")
            self.send_header("Content-Length", str(os.path.getsize(path)))
            self.end_headers()
            with open(path, "rb") as f:
                while True:
                    chunk = f.read(1 << 16)
                    if not chunk:
                        break
                    self.wfile.write(chunk)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    port = server.server_address[1]
    print(port, flush=True)
    if port_file:
        with open(port_file + ".tmp", "w") as f:
            f.write(str(port))
        os.replace(port_file + ".tmp", port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
