#!/usr/bin/env python3
"""A stand-in PTZ camera for checks from outside.

Listens for VISCA datagrams on 127.0.0.1:<udp> and for HTTP requests on
127.0.0.1:<http>. Prints every datagram as upper-case hex ("UDP 81 01 ...")
and every request line ("HTTP GET /cgi-bin/aw_ptz?cmd=%23Z75&res=1"), one
line each, flushed. Datagrams get a VISCA acknowledgement (over IP when
they carry the 8-byte header), requests a short "200 OK".

    python3 tools/fake_ptz_camera.py --udp 52381 --http 8080
"""
import argparse
import http.server
import socket
import sys
import threading


def log(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def serve_udp(port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    while True:
        data, peer = sock.recvfrom(65536)
        log("UDP " + data.hex(" ").upper())
        ack = b"\x90\x41\xFF"
        if len(data) > 8 and data[0] == 0x01 and data[1] == 0x00:
            ack = b"\x01\x11" + len(ack).to_bytes(2, "big") + data[4:8] + ack
        sock.sendto(ack, peer)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        log("HTTP " + self.requestline.rsplit(" ", 1)[0])
        body = b"OK"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--udp", type=int, required=True)
    parser.add_argument("--http", type=int, required=True)
    args = parser.parse_args()
    threading.Thread(target=serve_udp, args=(args.udp,), daemon=True).start()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.http), Handler)
    log("READY")
    server.serve_forever()


if __name__ == "__main__":
    main()
