#!/usr/bin/env python3
"""A loopback stand-in for the online sheet service: answers the CSV export
of any document with gid=42 at /spreadsheets/d/<id>/export, 404 otherwise.

    python3 tests/titles/datasources/fake_sheets.py <port>
"""
import http.server
import re
import sys
import urllib.parse

CSV = b"Player,Score\nAnn,3\nBo,1\n"


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if re.fullmatch(r"/spreadsheets/d/[\w-]+/export", url.path) and query.get("format") == ["csv"] \
                and query.get("gid") == ["42"]:
            self.send_response(200)
            self.send_header("Content-Type", "text/csv")
            self.send_header("Content-Length", str(len(CSV)))
            self.end_headers()
            self.wfile.write(CSV)
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    if len(sys.argv) != 2 or not sys.argv[1].isdigit():
        print("usage: python3 tests/titles/datasources/fake_sheets.py <port>", file=sys.stderr)
        sys.exit(2)
    http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
