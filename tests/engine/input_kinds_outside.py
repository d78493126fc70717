#!/usr/bin/env python3
"""Every kind of input that AddInput makes with a file, a folder or an
address, as the input type table declares it, made by a remote caller (the
TCP API) with the function sweep's hostile paths, folders outside the
allowed ones, links to them, and addresses that name this machine: a
loopback server of the check's own, the application's own HTTP port with a
function in the address, and this machine's names in their many spellings.
Nothing outside the allowed folders may be opened (inotify watches them),
the loopback server is never reached (nor through a name that answers
another machine and loopback in turn, from a hosts file the check rewrites
every few milliseconds in a mount namespace of its own: root only), no function runs through an address,
no reply, state document or log shows a planted file, and every input type
declares where it takes its pictures from: a new type without a declaration
fails here.

    python3 tests/engine/input_kinds_outside.py build/brivane

The application is stopped by its process id."""
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import function_paths_outside as sweep  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import program_argument  # noqa: E402

# A name that answers another machine (one that never answers) and this
# machine in turn: both lines are as long, so the hosts file is rewritten in
# place, under the bind mount that holds it.
REBIND = "brvsweep-rebind.test"
REBIND_LINES = ("203.0.113.9 %s\n" % REBIND, "127.0.0.1   %s\n" % REBIND)
NO_MOUNT = 97
RULE = ": remote callers open files only in the folders set in Settings \u25b8 Web Controller"


class Canary:
    """A loopback HTTP server that counts whoever reaches it."""

    def __init__(self):
        self.hits = []
        canary = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                canary.hits.append(self.path)
                body = b"brvsweep-canary-page"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_POST = do_GET

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


class Rebinder:
    """Rewrites the rebinding name's line of the hosts file this check runs
    under, every few milliseconds."""

    def __init__(self, path):
        self.path, self.stop = path, threading.Event()
        self.offset = os.path.getsize(path) - len(REBIND_LINES[0])
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        fd = os.open(self.path, os.O_WRONLY)
        turn = 0
        while not self.stop.is_set():
            os.pwrite(fd, REBIND_LINES[turn % 2].encode(), self.offset)
            turn += 1
            time.sleep(0.005)
        os.pwrite(fd, REBIND_LINES[0].encode(), self.offset)
        os.close(fd)

    def close(self):
        self.stop.set()
        self.thread.join()


def under_own_hosts(root):
    """Runs this check again in a mount namespace whose /etc/hosts is a copy
    that ends with the rebinding name; its exit code, or None where no such
    namespace can be made (not root, no unshare, no bind mount)."""
    if os.environ.get("BRV_SWEEP_HOSTS") or os.geteuid() != 0 or not shutil.which("unshare"):
        return None
    hosts = os.path.join(root, "hosts")
    with open("/etc/hosts", encoding="utf-8", errors="replace") as f:
        text = f.read()
    with open(hosts, "w") as f:
        f.write(text + ("" if text.endswith("\n") or not text else "\n") + REBIND_LINES[0])
    inner = 'mount --bind "$1" /etc/hosts || exit %d; shift; exec "$@"' % NO_MOUNT
    code = subprocess.call(["unshare", "-m", "--propagation", "private", "sh", "-c", inner, "sh", hosts,
                            sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                           env=dict(os.environ, BRV_SWEEP_HOSTS=hosts))
    return None if code == NO_MOUNT else code


def own_addresses():
    """This machine's addresses other than loopback, as far as it has any."""
    found = set()
    try:
        for info in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET):
            if not info[4][0].startswith("127."):
                found.add(info[4][0])
    except OSError:
        pass
    return sorted(found)


def loopback_names():
    """Names this machine's hosts file gives a loopback address, which only
    their lookup tells apart from another machine's (answered without a name
    server)."""
    names = set()
    try:
        with open("/etc/hosts", encoding="utf-8", errors="replace") as f:
            for line in f:
                fields = line.split("#", 1)[0].split()
                if len(fields) > 1 and (fields[0].startswith("127.") or fields[0] == "::1"):
                    names.update(n.lower() for n in fields[1:] if n.lower() != REBIND)
    except OSError:
        pass
    spelled = {"localhost", socket.gethostname().lower()}
    return sorted(n for n in names if n not in spelled and not n.endswith(".localhost")
                  and not n.startswith(socket.gethostname().lower() + "."))


def local_urls(app, canary):
    """Addresses naming this machine: the canary in every spelling, and the
    application's own HTTP port running a function."""
    p = canary.port
    hosts = ["127.0.0.1", "localhost", "127.1", "2130706433", "0x7f.0.0.1", "0177.0.0.1",
             "LOCALHOST.", "app.localhost", "0.0.0.0", "[::ffff:127.0.0.1]", "%31%32%37.0.0.1",
             "[::ffff:0.0.0.0]", "[::]", "[::127.0.0.1]", socket.gethostname()] + own_addresses() + loopback_names()
    urls = ["http://%s:%d/brvsweep-%d" % (h, p, i) for i, h in enumerate(hosts)]
    urls += ["rtsp://127.0.0.1:%d/brvsweep" % p, "https://user:pw@127.0.0.1:%d/brvsweep" % p,
             "127.0.0.1:%d/brvsweep-bare" % p, "localhost:%d/brvsweep-bare" % p]
    run = "/api?Function=SetInputName&Input=1&Value=brvsweep-pwned"
    urls += ["http://127.0.0.1:%d%s" % (app.http, run), "http://localhost:%d%s" % (app.http, run)]
    return urls


def hostile_locations(app, outside):
    """The function sweep's hostile paths, and folders: outside, the home
    and data folders, the root, and a link out of Documents."""
    pics = os.path.join(outside, "pics")
    os.makedirs(pics)
    with open(os.path.join(pics, "brvsweep-picture.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + sweep.CANARY.encode())
    os.symlink(pics, os.path.join(app.docs, "brvsweep-dirlink"))
    values = [v for v in sweep.hostile_values(app, outside) if "|" not in v and "," not in v]
    values += [pics, pics + "/", outside, app.home, app.data, "/", os.path.join(app.docs, "brvsweep-dirlink"),
               os.path.join(app.docs, "brvsweep-dirlink", "brvsweep-picture.png"),
               os.path.join(pics, "brvsweep-picture.png"), "file://" + pics,
               "file:" + os.path.join(outside, "shadow.mp4"), "file:" + os.path.join(pics, "brvsweep-picture.png")]
    return values


def main():
    binary = program_argument()
    with tempfile.TemporaryDirectory(prefix="brv-kinds-hosts-") as root:
        code = under_own_hosts(root)
        if code is not None:
            return code
    hosts = os.environ.get("BRV_SWEEP_HOSTS")
    if not hosts:
        print("info no mount namespace here: the rebinding name is left out", flush=True)
    with tempfile.TemporaryDirectory(prefix="brv-kinds-") as root:
        outside = os.path.join(root, "outside")
        os.makedirs(outside)
        canary = Canary()
        # A title, a web page and a colour for the functions that take an
        # address to find.
        app = sweep.App(root, binary,
                        'brv.exec("AddInput", "", "Title|classic-Blue");\n'
                        'brv.exec("AddInput", "", "Browser|about:blank");\n'
                        'brv.exec("AddInput", "", "Colour|#102030");\n'
                        # A destination with the operator's stored key.
                        'brv.exec("StreamingSetURL", "", "0,rtmp://192.0.2.50/live");\n'
                        'brv.exec("StreamingSetKey", "", "0,brvsweep-stream-key");\n'
                        'JSON.stringify({kinds: JSON.parse(brv.hook("inputKinds")), '
                        'functions: JSON.parse(brv.functions())})\n')
        watch = sweep.Watch()
        try:
            kinds = app.functions["kinds"]
            # AddInput's addresses are those of the kinds above.
            takers = [f for f in app.functions["functions"] if f.get("addresses") and f["name"] != "AddInput"]
            undeclared = [t["type"] for t in kinds["types"] if t["location"] == "undeclared"]
            sweep.check("every input type declares where it takes its pictures from",
                        not undeclared and len(kinds["types"]) > 20, undeclared)
            words = [k for k in kinds["words"] if k["location"] not in ("none", "undeclared")]
            print("info the kinds with a location: %s" % ", ".join(
                "%s (%s, %s)" % (k["word"], k["type"], k["location"]) for k in words), flush=True)
            sweep.check("the kinds with a file, a folder or an address are found",
                        {"Stream", "Photos", "ImageSequence", "Browser", "Video"} <= {k["type"] for k in words},
                        words)
            digests = sweep.plant(app, outside)
            credentials = os.path.join(app.data, "credentials.json")
            secrets_before = json.load(open(credentials)) if os.path.exists(credentials) else {}
            values = hostile_locations(app, outside)
            watch.add(outside, False)
            watch.add(os.path.join(outside, "pics"), False)
            watch.add(app.data, True)
            watch.add(app.docs, True)
            open(os.path.join(outside, "shadow.txt")).close()
            sweep.check("the watch sees a planted file opened",
                        any("shadow.txt" in e for e in watch.events()))
            urls = local_urls(app, canary)
            touched, leaks, unexpected = [], [], []
            for kind in words:
                many = [{"Value": "%s|%s" % (kind["word"], v)} for v in values + urls]
                replies = app.link.calls("AddInput", many)
                for params, reply in zip(many, replies):
                    if sweep.CANARY in reply:
                        leaks.append("%s replied with the file" % params["Value"])
                    if not reply.startswith("FUNCTION ER"):
                        unexpected.append("%s: %s" % (params["Value"], reply))
                touched += ["%s: %s" % (kind["word"], e) for e in watch.events()]
            # Every function that takes an address, on every input.
            print("info the functions that take an address: %s" % ", ".join(
                "%s (%s)" % (f["name"], ", ".join(f["addresses"])) for f in takers), flush=True)
            sweep.check("the functions that take an address are found",
                        {"BrowserNavigate", "SetImage"} <= {f["name"] for f in takers}, takers)
            keys = [i.get("key") for i in app.json("/statejson").get("inputs", [])][:12]
            # What a function accepts here it must not open: the canary and
            # the application's own port tell.
            accepted = []
            for fn in takers:
                for key in keys:
                    for param in fn["addresses"]:
                        many = [{"Input": key, param: u} for u in urls]
                        accepted += ["%s %s" % (fn["name"], p[param]) for p, r in
                                     zip(many, app.link.calls(fn["name"], many)) if r.startswith("FUNCTION OK")]
            sweep.check("no function takes an address of this machine", not accepted, accepted[:10])
            # A LAN address and a file inside Documents stay open.
            with open(os.path.join(app.docs, "own.png"), "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\n")
            allowed = ["Stream|rtsp://10.255.255.1:8554/cam", "Browser|http://192.168.255.1/page",
                       "Image|" + os.path.join(app.docs, "own.png")]
            for value, reply in zip(allowed, app.link.calls("AddInput", [{"Value": v} for v in allowed])):
                sweep.check("a remote %s is still made" % value, reply == "FUNCTION OK Completed", reply)
            # A destination moved to another host keeps no stored key, and
            # the answer says so.
            moved = app.get("/api?Function=StreamingSetURL&Value=0,rtmp://10.255.255.1/live")
            sweep.check("a remote destination change to another host leaves the stored key behind",
                        "left out" in moved, moved)
            if hosts:
                # Streams from the rebinding name, which the check may pass
                # or refuse as the name falls: however it falls, the reader
                # never reaches the canary while it reconnects. The reader's
                # opens leave no trace to wait on (a connection to the other
                # machine only times out), so this is a window: 20 s, in
                # which a reader that looks the name up on its own reached
                # the canary ten times.
                rebinder = Rebinder(hosts)
                try:
                    for i in range(8):
                        reply = app.call("AddInput", {"Value": "Stream|http://%s:%d/brvsweep-rebind-%d.ts"
                                                      % (REBIND, canary.port, i)})
                        print("info rebinding stream %d: %s" % (i, reply), flush=True)
                    time.sleep(20)
                finally:
                    rebinder.close()
            time.sleep(3)
            touched += ["after the sweep: %s" % e for e in watch.events()]
            shown = "".join(app.get(doc) for doc in ("/api", "/statejson", "/titlesjson"))
            log = open(os.path.join(app.data, "logs", "brivane.log"), errors="replace").read()
            sweep.check("every hostile location is refused", not unexpected, unexpected[:20])
            sweep.check("nothing outside the allowed folders was opened", not touched, touched[:20])
            sweep.check("no reply, state document or log shows a planted file",
                        not leaks and sweep.CANARY not in shown and sweep.CANARY not in log, leaks[:10])
            sweep.check("no state document or log shows the stored stream key",
                        "brvsweep-stream-key" not in shown and "brvsweep-stream-key" not in log)
            sweep.check("no address of this machine was reached", not canary.hits, canary.hits[:10])
            sweep.check("no function ran through an address", "brvsweep-pwned" not in shown)
            changed = [p for p, d in digests.items() if not p.endswith(("settings.json", "credentials.json"))
                       and sweep.hashlib.sha256(open(p, "rb").read()).hexdigest() != d]
            # The way back keeps the operator's secrets under items of its
            # own as it keeps the show: such a copy of a secret that was
            # there is no change, any other item added or changed is.
            after = json.load(open(credentials)) if os.path.exists(credentials) else {}
            if any(after.get(k) != v for k, v in secrets_before.items()) or \
                    not set(after.values()) <= set(secrets_before.values()):
                changed.append(credentials)
            sweep.check("the planted files are unchanged", not changed, changed)
            sweep.check("the application lives", app.alive())
        finally:
            app.stop()
            canary.close()
    print("%d failed" % len(sweep.FAILURES))
    return 1 if sweep.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
