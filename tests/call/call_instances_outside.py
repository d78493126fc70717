#!/usr/bin/env python3
"""Two running Brivanes and a call server, from outside.

The check runs in a network namespace of its own (unshare -rn, loopback
only) when the machine allows one, so nothing leaves the machine. The call
server is tools/fake_call_server.py over TLS with a test certificate
authority made here; the applications trust it through BRV_TEST_CA, which
they honour for loopback hosts only.

A hosts the call inputs of data/call_program.brvp with the call server on
(its call input on program sends A's red Colour input back):
1. it makes a token (kept out of settings.json), registers (token and
   name, no id), stores its Call ID and polls with it;
2. a join relayed by the server reaches A's call session, which answers
   through /api/host/reply (the test's offer has no ICE credentials, so the
   answer is a refusal); a wrong password is refused with 403;
3. server faults (500 without text, a reply that is not JSON, one over
   1 MiB) put A offline with a log line, and A polls again afterwards;
4. FUNCTION CallChatSend needs a Value; CallManagerShowHide twice opens,
   then closes the Call Manager window.
B has one "Connect to Call" input with A's Call ID: it looks A up at the
call server ("/api/ice" with that id), its offer is relayed to A
("/api/join") and the call connects. No URL the server saw carries a query, a password or the
token.
Then B calls A straight by address ("127.0.0.1:<A's call port>"), its call
input on program, sending its blue Colour input back:
5. A's program shows B's blue and B's shows A's red;
6. FUNCTION CallChatSend on B reaches A's call chat (the script inside
   each application reports program pixels and chat);
7. A stopped, its key files removed, started again on the same ports: B's
   next attempt fails with "The other Brivane's certificate changed" and
   A's call server logs no join.

    python3 tests/call/call_instances_outside.py build/brivane

The applications and the server are stopped by their process ids."""
import datetime
import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
sys.path.insert(0, TOOLS)
from outside_kit import Tcp, check, free_port, own_ports, program_argument, stop_tree, wait_for  # noqa: E402

GOOD = [True]


def ok(name, passed, detail=""):
    GOOD[0] = check(name, passed, detail) and GOOD[0]


def make_ca(folder):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID
    import ipaddress
    now = datetime.datetime.now(datetime.timezone.utc)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Brivane test CA")])
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(1)
          .not_valid_before(now - datetime.timedelta(days=1))
          .not_valid_after(now + datetime.timedelta(days=2))
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .sign(ca_key, hashes.SHA256()))
    key = ec.generate_private_key(ec.SECP256R1())
    leaf = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(ca_name).public_key(key.public_key()).serial_number(2)
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.SubjectAlternativeName(
                [x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
            .sign(ca_key, hashes.SHA256()))
    paths = {n: os.path.join(folder, n + ".pem") for n in ("ca", "cert", "key")}
    with open(paths["ca"], "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(paths["cert"], "wb") as f:
        f.write(leaf.public_bytes(serialization.Encoding.PEM))
    with open(paths["key"], "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM,
                                  serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return paths


class Server:
    def __init__(self, folder, paths):
        self.port = free_port()
        self.url = "https://127.0.0.1:%d" % self.port
        self.out = os.path.join(folder, "server.out")
        with open(self.out, "w") as out:
            self.proc = subprocess.Popen(
                [sys.executable, os.path.join(TOOLS, "fake_call_server.py"), "--port",
                 str(self.port), "--cert", paths["cert"], "--key", paths["key"], "--hold", "5"],
                stdout=out, stderr=subprocess.STDOUT)
        self.context = ssl.create_default_context(cafile=paths["ca"])
        if not wait_for(lambda: "listening" in open(self.out).read(), 20):
            raise SystemExit("the call server did not start")

    def get(self, path):
        with urllib.request.urlopen(self.url + path, context=self.context, timeout=30) as r:
            return json.loads(r.read())

    def post(self, path, body):
        request = urllib.request.Request(self.url + path, data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=self.context, timeout=30) as r:
            return json.loads(r.read())

    def log(self, path=None):
        return [e for e in self.get("/test/log") if path is None or e["path"] == path]


class App:
    """The application under xvfb-run, with its TCP API and its display."""

    def __init__(self, folder, settings, preset, env, script=None, ports=None):
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.port, self.call_port = ports or (free_port(), free_port())
        settings.setdefault("web", {}).update({"tcpPort": self.port, "callPort": self.call_port})
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        self.output = os.path.join(folder, "app.out")
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        binary = program_argument()
        self.hold = os.path.join(folder, "hold")
        if script:
            with open(os.path.join(HERE, "instances_media.js")) as f:
                text = f.read().replace("__HOLD__", self.hold)
            script = os.path.join(folder, "instances_media.js")
            with open(script, "w") as f:
                f.write(text)
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "sh", "-c", inner, binary,
               "--user-data", self.data] + (["--eval", script] if script else []) + [preset]
        with open(self.output, "w") as out, open(os.path.join(folder, "app.err"), "w") as err:
            self.proc = subprocess.Popen(cmd, env=dict(os.environ, QT_QPA_PLATFORM="xcb", **env),
                                         cwd=folder, stdout=out, stderr=err, start_new_session=True)
        if not wait_for(lambda: "display " in open(self.output).read(), 30):
            raise SystemExit("xvfb-run did not start")
        words = open(self.output).read().split()
        at = words.index("display")
        self.display, self.xauth = words[at + 1], words[at + 2]
        self.log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_for(lambda: os.path.exists(self.log) and
                        "Brivane is running" in open(self.log).read(), 60):
            raise SystemExit("the application did not start")
        self.tcp = Tcp(self.port)

    def logged(self, text):
        return text in open(self.log, errors="replace").read()

    def seen(self):
        """The last "callSeen" report of the script inside: pixels and chat."""
        lines = [l for l in open(self.output, errors="replace").read().splitlines() if "] callSeen {" in l]
        if not lines:
            return {}
        try:
            seen = json.loads(lines[-1].split("] callSeen ", 1)[1])
            seen["chat"] = json.loads(seen.get("chat") or "[]")
            return seen
        except ValueError:
            return {}

    def windows(self):
        out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True,
                             env=dict(os.environ, DISPLAY=self.display, XAUTHORITY=self.xauth))
        return out.stdout.decode(errors="replace")

    def settings(self):
        with open(os.path.join(self.data, "settings.json")) as f:
            return json.load(f)

    def stop(self):
        with open(self.hold, "w"):
            pass
        try:
            self.tcp.ask("QUIT")
        except (OSError, SystemExit):
            pass
        stop_tree(self.proc)


def offer():
    return "\r\n".join(["v=0", "o=- 1 1 IN IP4 127.0.0.1", "s=-", "t=0 0",
                        "m=audio 9 UDP/TLS/RTP/SAVPF 111", "a=mid:0", "a=rtpmap:111 opus/48000/2",
                        "m=video 9 UDP/TLS/RTP/SAVPF 96", "a=mid:1", "a=rtpmap:96 H264/90000",
                        "a=fmtp:96 packetization-mode=1"]) + "\r\n"


def client_preset(folder, call_id):
    """B's "Connect to Call" input on program, sending its blue Colour input back."""
    preset = {"format": "Brivane-preset", "version": "1.0.30", "state": {
        "active": "out", "inputs": [{
            "key": "out", "number": 1, "title": "Brivane Call", "type": "VideoCall", "state": "Running",
            "source": {"call": {"tab": "Connect to Call", "connectId": call_id,
                                "connectPassword": "1234567890", "videoSource": "Input 2"}}},
            {"key": "blue", "number": 2, "title": "Blue", "type": "Colour",
             "source": {"colour": "#0000FF"}}]}}
    path = os.path.join(folder, "client.brvp")
    with open(path, "w") as f:
        json.dump(preset, f)
    return path


def host_preset(folder):
    """A's call inputs, the one on program sending A's red Colour input back."""
    with open(os.path.join(HERE, "data", "call_program.brvp")) as f:
        preset = json.load(f)
    inputs = preset["state"]["inputs"]
    inputs[0]["source"]["call"]["videoSource"] = "Input 3"
    inputs.append({"key": "red", "number": 3, "title": "Red", "type": "Colour",
                   "source": {"colour": "#FF0000"}})
    path = os.path.join(folder, "call_program.brvp")
    with open(path, "w") as f:
        json.dump(preset, f)
    return path


def near(pixels, want):
    try:
        got = [int(v) for v in pixels.split(",")]
    except (AttributeError, ValueError):
        return False
    return len(got) == 3 and all(abs(g - w) <= 12 for g, w in zip(got, want))


def run(root):
    paths = make_ca(root)
    server = Server(root, paths)
    env = {"BRV_TEST_CA": paths["ca"]}
    cloud = {"web": {"callCloud": True, "callServer": server.url + "/"}}
    a_dir, b_dir = os.path.join(root, "A"), os.path.join(root, "B")
    os.makedirs(a_dir)
    os.makedirs(b_dir)
    a = b = None
    try:
        a = App(a_dir, json.loads(json.dumps(cloud)), host_preset(a_dir), env, script=True)
        ok("A registers and polls", wait_for(lambda: server.log("/api/host/poll"), 60),
           server.log())
        register = server.log("/api/host/register")
        ok("one register with token and name, no id",
           len(register) == 1 and register[0]["body"].get("token") == "<64 chars>"
           and "name" in register[0]["body"] and "id" not in register[0]["body"], register)
        poll = server.log("/api/host/poll")[0]["body"]
        call_id = poll.get("id", "")
        ok("the poll carries the id, token, name and version",
           call_id.isdigit() and sorted(poll) == ["id", "name", "token", "version"], poll)
        ok("settings.json keeps the Call ID and no token",
           wait_for(lambda: a.settings().get("web", {}).get("callId") == call_id, 20)
           and not a.settings().get("web", {}).get("callToken"), a.settings().get("web"))

        server.post("/test/relay", {"id": call_id, "message": {
            "type": "join", "rid": "t1", "peer": "198.51.100.7", "name": "Tester",
            "password": "1234567890", "sdp": offer()}})
        server.post("/test/relay", {"id": call_id, "message": {
            "type": "join", "rid": "t2", "peer": "198.51.100.7", "name": "Tester",
            "password": "wrong", "sdp": offer()}})
        ok("relayed joins are answered through the server",
           wait_for(lambda: {"t1", "t2"} <= set(server.get("/test/replies")), 30),
           server.get("/test/replies"))
        replies = server.get("/test/replies")
        first = replies.get("t1", {})
        # The test's offer carries no ICE credentials or fingerprint: A's
        # session takes it past the password and offer checks, and its media
        # link refuses it (or, in a build without one, there is no engine).
        ok("the join reached A's call session",
           first.get("status") == 400 and
           first.get("body", {}).get("error") in ("The call offer could not be used",
                                                  "This Brivane has no call media engine"), first)
        ok("a wrong password is refused", replies.get("t2", {}).get("status") == 403, replies.get("t2"))

        for status, body, line in ((500, "", "HTTP 500"), (200, "not json", "HTTP 200"),
                                   (200, "x" * ((1 << 20) + 64), "larger than 1 MiB")):
            before = len(server.log("/api/host/poll"))
            server.post("/test/fault", {"path": "/api/host/poll", "status": status, "body": body})
            ok("a poll answered %d (%d bytes) puts A offline and A polls again" % (status, len(body)),
               wait_for(lambda: a.logged(line) and len(server.log("/api/host/poll")) >= before + 2,
                        60), line)

        answer = a.tcp.ask("FUNCTION CallChatSend")
        ok("CallChatSend without Value", "Value (the message) is required" in answer, answer)
        answer = a.tcp.ask("FUNCTION CallChatSend Value=hi")
        ok("CallChatSend with Value", answer == "FUNCTION OK Completed", answer)
        a.tcp.ask("FUNCTION CallManagerShowHide")
        ok("CallManagerShowHide opens the Call Manager",
           wait_for(lambda: '"Call Manager"' in a.windows(), 30), "")
        a.tcp.ask("FUNCTION CallManagerShowHide")
        ok("CallManagerShowHide again closes it",
           wait_for(lambda: '"Call Manager"' not in a.windows(), 30), "")

        b = App(b_dir, json.loads(json.dumps(cloud)), client_preset(b_dir, call_id), env)
        ok("B looks A's Call ID up at the call server",
           wait_for(lambda: any(e["body"] == {"id": call_id} for e in server.log("/api/ice")), 60),
           server.log("/api/ice"))
        ok("B's offer is relayed to A through the call server",
           wait_for(lambda: any("sdp" in e["body"] and e["body"].get("id") == call_id
                                for e in server.log("/api/join")), 60),
           [e["path"] for e in server.log()][-10:])
        ok("B's call through the call server connects",
           wait_for(lambda: re.search(r"Brivane Call: Brivane \S+ connected",
                                      open(a.log, errors="replace").read()) and
                    re.search(r"Brivane Call: Brivane \S+ connected",
                              open(b.log, errors="replace").read()), 60), "")
        ok("B, without a host input, does not register",
           len(server.log("/api/host/register")) == 1, server.log("/api/host/register"))
        everything = server.log()
        ok("no URL the server saw carries a query",
           all(e["query"] == "" for e in everything), [e["path"] for e in everything][:20])
        b.stop()

        # B calls A straight by address, trusting A's key on first use.
        c_dir = os.path.join(root, "B2")
        os.makedirs(c_dir)
        b = App(c_dir, {"web": {"callCloud": False}},
                client_preset(c_dir, "127.0.0.1:%d" % a.call_port), env, script=True)
        ok("A's call input shows B's blue program and B's shows A's red",
           wait_for(lambda: near(a.seen().get("pixels"), (0, 0, 255)) and
                    near(b.seen().get("pixels"), (255, 0, 0)), 90, 0.5),
           (a.seen().get("pixels"), b.seen().get("pixels")))
        answer = b.tcp.ask("FUNCTION CallChatSend Input=1&Value=hi")
        ok("CallChatSend on B", answer == "FUNCTION OK Completed", answer)
        ok("B's chat line reaches A's call chat",
           wait_for(lambda: any(l.get("text") == "hi" and l.get("from") not in ("", "Producer")
                                for l in a.seen().get("chat", [])), 30), a.seen().get("chat"))
        answer = b.tcp.ask("FUNCTION CallChatSend Input=1")
        ok("CallChatSend on B without Value", "Value (the message) is required" in answer, answer)

        # A comes back on the same ports with another key: B, which trusted
        # the first key, refuses it before it sends anything.
        ports = (a.port, a.call_port)
        a.stop()
        a = None
        for name in ("call-key.pem", "call-cert.pem"):
            os.remove(os.path.join(a_dir, "data", name))
        os.rename(os.path.join(a_dir, "data", "logs", "brivane.log"),
                  os.path.join(a_dir, "data", "logs", "first-run.log"))
        a = App(a_dir, {"web": {"callCloud": False}}, host_preset(a_dir), env, ports=ports)
        ok("B's call again fails: the other Brivane's certificate changed",
           wait_for(lambda: b.logged("failed - The other Brivane's certificate changed"), 60), "")
        ok("A's call server saw no request from B", not a.logged("joining"), "")
    finally:
        for app in (b, a):
            if app:
                app.stop()
        stop_tree(server.proc)


def namespace_works():
    return subprocess.run(["unshare", "-rn", "sh", "-c", "ip link set lo up"],
                          capture_output=True).returncode == 0


def main():
    program_argument()  # a wrong argument stops the check before it starts anything
    if os.environ.get("BRV_CALL_CHECK_INSIDE") is None and namespace_works():
        # The whole check, server and both applications, in one namespace.
        env = dict(os.environ, BRV_CALL_CHECK_INSIDE="1")
        return subprocess.run(["unshare", "-rn", "sh", "-c", 'ip link set lo up; exec "$@"', "sh",
                               sys.executable] + sys.argv, env=env).returncode
    root = tempfile.mkdtemp(prefix="brv_call_instances_")
    try:
        run(root)
    finally:
        if GOOD[0]:
            shutil.rmtree(root, ignore_errors=True)
        else:
            print("kept", root)
    print("PASS" if GOOD[0] else "FAIL")
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
