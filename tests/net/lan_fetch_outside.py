#!/usr/bin/env python3
"""What the application fetches for a remote caller is judged where it
connects. A second machine of the LAN is stood in by a network namespace
joined by a veth pair (10.77.N.1 here, 10.77.N.2 the page server, N free on this machine); its pages
and playlists lead back into this machine in every way a page or a playlist
can (302, meta refresh, location, <img>, <iframe>, fetch, own-origin
pictures, scripts, style sheets, fetch, XHR, video, beacons and EventSource
that the server redirects to loopback, WebRTC relays and STUN servers on
loopback, an HLS playlist with a file: segment outside the remote folders and
a loopback segment, a stream redirected to loopback), and canaries on
loopback (an HTTP server, a TCP port, a UDP port) must see nothing.

Needs root for the namespace: where one cannot be made, the check skips
(exit 77) and says why.

    tests/net/lan_fetch_outside.py build/brivane
"""
import http.server
import json
import os
import socket
import subprocess
import sys
import tempfile
import textwrap
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, HERE)
from outside_kit import check, free_port, kill_group, program_argument, wait_for  # noqa: E402
from hostile_outside import PolicyApp  # noqa: E402

HOST, LAN, PORT = "10.77.0.1", "10.77.0.2", 8000
SKIP = 77


class Canary:
    """A loopback service that keeps every request it was sent."""

    def __init__(self):
        seen = self.seen = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                seen.append(self.requestline)
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(b"<body style='background:#FF00FF'>canary")

            do_POST = do_GET

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", free_port()), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


class IceCanary:
    """A TCP port that counts connections and a UDP port that counts
    datagrams: the relay and the STUN server a page names on loopback."""

    def __init__(self):
        self.connections = 0
        self.datagrams = 0
        self.tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.tcp.bind(("127.0.0.1", 0))
        self.tcp.listen(8)
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(("127.0.0.1", 0))
        self.tcp_port = self.tcp.getsockname()[1]
        self.udp_port = self.udp.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()
        threading.Thread(target=self._receive, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.tcp.accept()
            except OSError:
                return
            self.connections += 1
            conn.close()

    def _receive(self):
        while True:
            try:
                self.udp.recv(2048)
            except OSError:
                return
            self.datagrams += 1

    def close(self):
        for s in (self.tcp, self.udp):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


LAN_SERVER = textwrap.dedent('''
    import http.server, sys
    canary, log, outside, turn, stun = sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6], sys.argv[7]
    to = "http://127.0.0.1:%s/" % canary
    kinds = ["img", "script", "css", "fetch", "xhr", "video", "beacon", "events"]
    rtc = ("<html><body><iframe></iframe><script>var done=0;function call(P){var pc=new P({iceServers:["
           "{urls:'turn:127.0.0.1:%s?transport=tcp',username:'u',credential:'p'},{urls:'stun:127.0.0.1:%s'}]});"
           "pc.createDataChannel('x');pc.onicegatheringstatechange=function(){if(pc.iceGatheringState=="
           "'complete'&&++done==3)fetch('/rtc-done');};pc.createOffer().then(function(o){"
           "return pc.setLocalDescription(o);});}call(RTCPeerConnection);var f=document.createElement("
           "'iframe');document.body.appendChild(f);call(f.contentWindow.RTCPeerConnection);"
           "call(frames[0].RTCPeerConnection);</script>" % (turn, stun))
    pages = {
        "/kinds": ("200", "<html><body><img src='/r/img'><script src='/r/script'></script>"
                          "<link rel=stylesheet href='/r/css'><video src='/r/video' autoplay muted></video>"
                          "<script>fetch('/r/fetch');var x=new XMLHttpRequest();x.open('GET','/r/xhr');"
                          "x.send();navigator.sendBeacon('/r/beacon','x');new EventSource('/r/events');"
                          "</script>"),
        "/rtc": ("200", rtc),
        "/rtc-done": ("200", "ok"),
        "/302": ("302", to + "page"),
        "/meta": ("200", "<html><meta http-equiv='refresh' content='0;url=%smeta'>" % to),
        "/location": ("200", "<html><script>location.href='%slocation'</script>" % to),
        "/img": ("200", "<html><img src='%simg.png'>" % to),
        "/iframe": ("200", "<html><iframe src='%siframe'></iframe>" % to),
        "/fetch": ("200", "<html><script>fetch('%sfetch',{mode:'no-cors',method:'POST',"
                          "headers:{'Content-Type':'text/plain'},body:'FUNCTION Cut'})</script>" % to),
        "/pl.m3u8": ("200", "#EXTM3U\\n#EXT-X-TARGETDURATION:1\\n#EXTINF:1.0,\\nfile://%s\\n"
                            "#EXTINF:1.0,\\n%sx.ts\\n#EXT-X-ENDLIST\\n" % (outside, to)),
        "/moved.ts": ("302", to + "moved.ts"),
    }
    for kind in kinds:
        pages["/r/" + kind] = ("302", to + kind)
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(log, "a") as f:
                f.write(self.path + "\\n")
            path = self.path.split("?")[0]
            status, body = pages.get(path, ("404", ""))
            self.send_response(int(status))
            if path.startswith("/r/") or path == "/rtc-done":
                self.send_header("Access-Control-Allow-Origin", "*")
            if status == "302":
                self.send_header("Location", body)
                body = ""
            elif path.endswith(".m3u8"):
                self.send_header("Content-Type", "application/vnd.apple.mpegurl")
            else:
                self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body.encode())
        do_POST = do_GET
        def log_message(self, *args):
            pass
    http.server.ThreadingHTTPServer((sys.argv[1], int(sys.argv[2])), Handler).serve_forever()
''')


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def free_subnet():
    """10.77.N.1 here and 10.77.N.2 the page server, on a /24 that no route
    of this machine uses yet: another run of this check beside this one (a
    second make test) has a LAN of its own, and neither reaches the other's."""
    start = os.getpid() % 250
    for i in range(250):
        n = (start + i) % 250 + 1
        if not run("ip", "route", "show", "10.77.%d.0/24" % n).stdout.strip():
            return "10.77.%d.1" % n, "10.77.%d.2" % n
    raise PermissionError("every 10.77.N.0/24 has a route already")


class Lan:
    """The namespace, its veth pair and the page server inside it."""

    def __init__(self, root, canary, outside, ice):
        global HOST, LAN
        HOST, LAN = free_subnet()
        tag = str(os.getpid())
        self.ns, self.here, self.there = "brvlan" + tag, "brvh" + tag, "brvn" + tag
        self.server = None
        made = run("ip", "netns", "add", self.ns)
        if made.returncode != 0:
            raise PermissionError(made.stderr.strip() or "ip netns add failed")
        steps = [["ip", "link", "add", self.here, "type", "veth", "peer", "name", self.there],
                 ["ip", "link", "set", self.there, "netns", self.ns],
                 ["ip", "addr", "add", HOST + "/24", "dev", self.here],
                 ["ip", "link", "set", self.here, "up"],
                 ["ip", "netns", "exec", self.ns, "ip", "addr", "add", LAN + "/24", "dev", self.there],
                 ["ip", "netns", "exec", self.ns, "ip", "link", "set", self.there, "up"],
                 ["ip", "netns", "exec", self.ns, "ip", "link", "set", "lo", "up"]]
        for step in steps:
            done = run(*step)
            if done.returncode != 0:
                self.close()
                raise PermissionError(" ".join(step) + ": " + done.stderr.strip())
        script = os.path.join(root, "lan_server.py")
        with open(script, "w") as f:
            f.write(LAN_SERVER)
        self.log = os.path.join(root, "lan.log")
        open(self.log, "w").close()
        self.server = subprocess.Popen(["ip", "netns", "exec", self.ns, sys.executable, script, LAN,
                                        str(PORT), str(canary.port), self.log, outside,
                                        str(ice.tcp_port), str(ice.udp_port)],
                                       start_new_session=True)

    def served(self):
        with open(self.log) as f:
            return f.read().split()

    def close(self):
        if self.server:
            kill_group(self.server)
        run("ip", "link", "del", self.here)
        run("ip", "netns", "del", self.ns)


def main():
    binary = program_argument()
    if os.geteuid() != 0:
        print("skip: a network namespace needs root")
        return SKIP
    good = True
    with tempfile.TemporaryDirectory(prefix="brv-lan-") as root:
        canary = Canary()
        ice = IceCanary()
        outside = os.path.join(root, "outside", "private.ts")
        os.makedirs(os.path.dirname(outside))
        with open(outside, "wb") as f:
            f.write(b"\x47" * 188)
        try:
            lan = Lan(root, canary, outside, ice)
        except PermissionError as error:
            canary.close()
            ice.close()
            print("skip: no network namespace here (%s)" % error)
            return SKIP
        app = None
        try:
            if not wait_for(lambda: run("ip", "netns", "exec", lan.ns, "ss", "-ltn").stdout.count(
                    "%s:%d" % (LAN, PORT)) > 0, 30):
                print("FAIL the page server in the namespace did not start")
                return 1
            app = PolicyApp(os.path.join(root, "app"), binary, 'brv.hook("inputKinds")')
            kinds = json.loads(next(line[len("[eval] "):] for line in app.text(app.output).splitlines()
                                    if line.startswith("[eval] ")))
            pages = ["/302", "/meta", "/location", "/img", "/iframe", "/fetch", "/kinds", "/rtc"]
            for page in pages:
                reply = app.function("AddInput", Value="Browser|http://%s:%d%s" % (LAN, PORT, page))
                good &= check("a remote caller's page %s from the LAN is added" % page,
                              reply == "FUNCTION OK Completed", reply)
            for stream in ("/pl.m3u8", "/moved.ts"):
                reply = app.function("AddInput", Value="Stream|http://%s:%d%s" % (LAN, PORT, stream))
                good &= check("a remote caller's stream %s from the LAN is added" % stream,
                              reply == "FUNCTION OK Completed", reply)
            # Every kind AddInput makes with an address or a page, given the
            # redirect and the playlist: a new kind or reader that follows
            # them without the check reaches the canary.
            words = [k["word"] for k in kinds["words"] if k["location"] in ("address", "page")]
            print("info the kinds with an address or a page: %s" % ", ".join(words), flush=True)
            for word in words:
                for path in ("/moved.ts", "/pl.m3u8", "/302"):
                    value = "%s|http://%s:%d%s?kind=%s" % (word, LAN, PORT, path, word)
                    reply = app.function("AddInput", Value=value)
                    good &= check("a remote %s is added" % value, reply == "FUNCTION OK Completed", reply)
            # Every page and stream was fetched from the LAN, the redirected
            # stream at least twice (it was tried, and tried again).
            kinds = ["/r/" + k for k in ("img", "script", "css", "fetch", "xhr", "video", "beacon", "events")]
            fetched = wait_for(lambda: all(p in lan.served() for p in pages + kinds + ["/pl.m3u8", "/rtc-done"])
                               and lan.served().count("/moved.ts") >= 2
                               and lan.served().count("/r/events") >= 2, 90)
            good &= check("the LAN server was asked for every page and stream", fetched, lan.served())
            # Each way back into this machine was refused where it was made:
            # five pages' requests or navigations, and the playlist's two
            # segments.
            refused = wait_for(lambda: app.log().count("remote caller's page") >= len(pages)
                               and app.log().count("opened for a remote caller's input, is refused") >= 2,
                               60)
            good &= check("each request into this machine was refused", refused,
                          [line for line in app.log().splitlines() if "remote caller" in line][-12:])
            good &= check("the loopback canary saw no request", not canary.seen, canary.seen)
            good &= check("the loopback relay saw no connection and the STUN server no datagram",
                          ice.connections == 0 and ice.datagrams == 0,
                          "%d connections, %d datagrams" % (ice.connections, ice.datagrams))
            good &= check("the application lives", app.alive(), "")
        finally:
            if app:
                app.stop()
            lan.close()
            canary.close()
            ice.close()
    print("PASS" if good else "FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
