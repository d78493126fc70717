#!/usr/bin/env python3
"""A call server for the checks, on 127.0.0.1 only, over TLS with a test
certificate authority (never shipped; the real call server is outside the
program). It speaks the host and caller side of the protocol:

  POST /api/host/register {"token","name"[,"id"]} -> {"ok":true,"id"}
  POST /api/host/poll {"id","token","name","version"}  held up to --hold s
  POST /api/host/reply {"id","token","rid","status","body"}
  POST /api/ice {"id"} -> {"ok":true,"iceServers":[...]}
  POST /api/join {"id","name","password","sdp"} relayed to the host's poll

and for the check itself:

  POST /test/relay  a message for a host's next poll: {"id", "message"}
  POST /test/fault  {"path", "status", "body"} answers the next request of
                    that path so ("body" a string is sent as it stands;
                    status 0 leaves the request unanswered)
  GET  /test/log    every request so far: path, query, and the body with
                    "token" and "password" replaced by their lengths
  GET  /test/replies  the host replies by rid

    fake_call_server.py --port P --cert cert.pem --key key.pem
"""
import argparse
import json
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

LOCK = threading.Condition()
LOG = []
HOSTS = {}      # id -> token
QUEUES = {}     # id -> [messages]
REPLIES = {}    # rid -> {"status", "body"}
FAULTS = {}     # path -> [(status, body)]
NEXT = [100000000]
HOLD = [40.0]


def redacted(body):
    if not isinstance(body, dict):
        return body
    out = {}
    for k, v in body.items():
        out[k] = "<%d chars>" % len(v) if k in ("token", "password") and isinstance(v, str) else v
        if k == "sdp" and isinstance(v, str):
            out[k] = "<sdp %d bytes>" % len(v)
    return out


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        path = urlsplit(self.path).path
        with LOCK:
            if path == "/test/log":
                return self.send(200, LOG)
            if path == "/test/replies":
                return self.send(200, REPLIES)
        self.send(404, {"error": "not found"})

    def do_POST(self):
        parts = urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            body = json.loads(raw or b"{}")
        except ValueError:
            body = None
        path = parts.path
        with LOCK:
            if not path.startswith("/test/"):
                LOG.append({"path": path, "query": parts.query, "body": redacted(body),
                            "time": time.time()})
            fault = FAULTS.get(path)
            if fault:
                status, reply = fault.pop(0)
                if not fault:
                    del FAULTS[path]
                if status == 0:
                    time.sleep(HOLD[0])
                    return
                return self.send(status, reply.encode() if isinstance(reply, str) else reply)
        if not isinstance(body, dict):
            return self.send(400, {"ok": False, "error": "not JSON"})
        handler = {
            "/api/host/register": self.register, "/api/host/poll": self.poll,
            "/api/host/reply": self.reply, "/api/ice": self.ice, "/api/join": self.join,
            "/test/relay": self.relay, "/test/fault": self.fault,
        }.get(path)
        if not handler:
            return self.send(404, {"ok": False, "error": "not found"})
        handler(body)

    def register(self, body):
        with LOCK:
            wanted = body.get("id")
            if wanted and HOSTS.get(wanted) in (None, body.get("token")):
                cid = wanted
            else:
                NEXT[0] += 1
                cid = str(NEXT[0])
            HOSTS[cid] = body.get("token")
        self.send(200, {"ok": True, "id": cid})

    def poll(self, body):
        cid = body.get("id")
        with LOCK:
            if HOSTS.get(cid) != body.get("token"):
                return self.send(404, {"ok": False, "error": "unknown Call ID"})
            deadline = time.time() + HOLD[0]
            while not QUEUES.get(cid) and time.time() < deadline:
                LOCK.wait(0.2)
            messages = QUEUES.pop(cid, [])
        self.send(200, {"ok": True, "messages": messages,
                        "ice": [{"url": "stun:127.0.0.1:3478", "username": "", "credential": ""}]})

    def reply(self, body):
        with LOCK:
            REPLIES[body.get("rid")] = {"status": body.get("status"), "body": body.get("body")}
            LOCK.notify_all()
        self.send(200, {"ok": True})

    def ice(self, body):
        with LOCK:
            known = body.get("id") in HOSTS
        if not known:
            return self.send(404, {"ok": False, "error": "No Brivane with this Call ID"})
        self.send(200, {"ok": True, "iceServers": [{"urls": ["stun:127.0.0.1:3478"]}]})

    def join(self, body):
        cid = body.get("id")
        with LOCK:
            if cid not in HOSTS:
                return self.send(404, {"ok": False, "error": "No Brivane with this Call ID"})
            NEXT[0] += 1
            rid = "r%d" % NEXT[0]
            message = dict(body, type="join", rid=rid, peer=self.client_address[0])
            QUEUES.setdefault(cid, []).append(message)
            LOCK.notify_all()
            deadline = time.time() + 30
            while rid not in REPLIES and time.time() < deadline:
                LOCK.wait(0.2)
            answer = REPLIES.get(rid)
        if not answer:
            return self.send(504, {"ok": False, "error": "The Brivane did not answer"})
        self.send(int(answer["status"] or 502), answer["body"])

    def relay(self, body):
        with LOCK:
            QUEUES.setdefault(body.get("id"), []).append(body.get("message"))
            LOCK.notify_all()
        self.send(200, {"ok": True})

    def fault(self, body):
        with LOCK:
            FAULTS.setdefault(body["path"], []).append((int(body["status"]), body.get("body", "")))
        self.send(200, {"ok": True})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--hold", type=float, default=40.0)
    args = parser.parse_args()
    HOLD[0] = args.hold
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening", args.port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
