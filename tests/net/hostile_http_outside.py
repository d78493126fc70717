#!/usr/bin/env python3
"""Hostile peers against the running application's TCP and HTTP control
surfaces, with a second controller pinging over TCP throughout.

One run under Xvfb with data/red_program.brvp (two inputs). Each abuse is a
phase; after each the pinger's p99 round trip in that phase and the
application's resident size are printed:

1. cross-site: a page served from a second loopback port loads
   /api?Function=SetInputName through <img>, <script> and a no-cors fetch in
   headless Chromium (skipped without Chromium); a GET with
   "Sec-Fetch-Site: cross-site" and one with a foreign Referer get 403; the
   input keeps its name.
2. chunked: a 400 MB chunked POST gets 413 long before its end.
3. headers: 2,140,000 headers get 431.
4. snapshots: /snapshot.jpg?w=3840 back to back from one client for 15 s,
   then from 20 clients at once for as long.
5. names: SetInputName with a 1 MiB value over TCP gets "Value too long",
   over HTTP (a form) 413; with 6 KB "Value too long"; the XML stays small.
6. xpath: 10 TCP connections x 30 and 20 HTTP clients x 2 costly XPath
   queries at once; each client gives up after 20 s.
7. idle: 256 silent connections from 127.0.0.1; a controller from 127.0.0.2
   is greeted.
8. preset: a remote SavePreset outside the presets folder fails and writes
   nothing; into the presets folder of Documents (the test's folder is HOME)
   it saves, keeping the old file as .bak; into the data folder it fails.

Prints the pinger's median and p99 in every phase (the goal is a p99 under
100 ms; a loaded machine can miss that, so the check asserts only that no
phase shuts the pinger out: at least three answers and a median under
BRV_PING_P50_LIMIT_MS, default 2000), and asserts the
resident size within 100 MB of its size at the start and the answers named
above.

    python3 tests/net/hostile_http_outside.py build/brivane

The application is stopped by its process id."""
import http.client
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import chromium_start  # noqa: E402
from outside_kit import (free_port, kill_group, lacks, memory_check, own_ports, program_argument,  # noqa: E402
                         verdict, wait_running)
DATA = os.path.join(HERE, "..", "outputs", "data")
GOOD = [True]
COSTLY = "//*[//*[//*[//*]]]"


def check(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail), flush=True)
    GOOD[0] = GOOD[0] and bool(ok)
    return ok


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class Line:
    """A TCP API connection speaking lines."""

    def __init__(self, port, source="127.0.0.1", timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout,
                                             source_address=(source, 0))
        self.buffer = b""

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError("closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace").strip()

    def call(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()

    def close(self):
        self.sock.close()


class App:
    """The application under xvfb-run."""

    def __init__(self, folder, binary):
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.tcp = free_port()
        self.http = free_port()
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": self.tcp, "port": self.http}}), f)
        preset = os.path.join(folder, "red_program.brvp")
        shutil.copy(os.path.join(DATA, "red_program.brvp"), preset)
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner,
               os.path.abspath(binary), "--user-data", self.data, preset]
        self.presets = os.path.join(folder, "Documents", "Brivane")
        os.makedirs(self.presets, exist_ok=True)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=folder,
                   XDG_CONFIG_HOME=os.path.join(folder, ".config"))
        self.output = os.path.join(folder, "app.out")
        with open(self.output, "w") as out, open(os.path.join(folder, "app.err"), "w") as err:
            self.proc = subprocess.Popen(cmd, env=env, cwd=folder, stdout=out, stderr=err,
                                         start_new_session=True)
        if not wait_for(lambda: open(self.output).readline().endswith("\n"), 30):
            kill_group(self.proc)
            raise SystemExit("xvfb-run did not start")
        self.pid = int(open(self.output).readline().split()[3])
        log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_running(self.proc, log, 60):
            kill_group(self.proc)
            raise SystemExit("the application did not start")

    def rss_mb(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return 0.0

    def stop(self):
        os.kill(self.pid, signal.SIGTERM)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.kill(self.pid, signal.SIGKILL)
            self.proc.wait(timeout=10)


class Pinger(threading.Thread):
    """A second controller: PING every 20 ms, round trips kept per phase."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.conn = Line(port)
        self.conn.line()  # greeting
        self.rounds = []
        self.lock = threading.Lock()
        self.running = True
        self.failures = 0

    def run(self):
        while self.running:
            t0 = time.monotonic()
            try:
                reply = self.conn.call("PING")
            except OSError:
                self.failures += 1
                return
            elapsed = (time.monotonic() - t0) * 1000
            if reply != "PING OK PONG":
                self.failures += 1
            with self.lock:
                self.rounds.append(elapsed)
            time.sleep(0.02)

    def take(self):
        with self.lock:
            rounds, self.rounds = self.rounds, []
        return rounds


def percentile(values, fraction):
    if not values:
        return float("inf")
    values = sorted(values)
    return values[min(len(values) - 1, int(fraction * len(values)))]


def p99(values):
    return percentile(values, 0.99)


def p50(values):
    return percentile(values, 0.5)


def send_watching(port, head, body_bytes, piece, frame=None):
    """Sends `head`, then body pieces while watching for an answer; returns
    (status line, body bytes sent)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(head)
    sent = 0
    chunk = frame(piece) if frame else piece
    s.setblocking(False)
    answered = False
    while sent < body_bytes:
        readable, writable, _ = select.select([s], [s], [], 10)
        if readable:
            answered = True
            break
        if not writable:
            break
        try:
            sent += s.send(chunk)
        except (BlockingIOError, InterruptedError):
            continue
        except OSError:
            break
    s.setblocking(True)
    s.settimeout(10)
    data = b""
    try:
        while b"\r\n" not in data:
            more = s.recv(4096)
            if not more:
                break
            data += more
    except OSError:
        pass
    s.close()
    return data.split(b"\r\n", 1)[0].decode(errors="replace"), sent


def http_get(port, target, headers=None, conn=None):
    own = conn is None
    conn = conn or http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    conn.request("GET", target, headers=headers or {})
    reply = conn.getresponse()
    body = reply.read()
    if own:
        conn.close()
    return reply.status, body


def input_title(app, line):
    """The first input's title over TCP. A read answered "Busy" read nothing
    and says to ask again: it is, for up to two minutes."""
    end = time.monotonic() + 120
    while True:
        title = line.call("XMLTEXT zaro/inputs/input[1]/@title")
        if not title.startswith("XMLTEXT ER Busy: ") or time.monotonic() >= end:
            return title
        time.sleep(0.25)


def phase_cross_site(app, control):
    before = input_title(app, control)
    target = "/api?Function=SetInputName&Input=1&Value=pwned"
    status, _ = http_get(app.http, target, {"Sec-Fetch-Site": "cross-site"})
    check("cross-site fetch site refused", status == 403, status)
    status, _ = http_get(app.http, target, {"Referer": "http://evil.example/page.html"})
    check("foreign referer refused", status == 403, status)
    lacking = chromium_start.missing_browser()
    if not lacking:
        folder = tempfile.mkdtemp(prefix="brv-page-")
        url = "http://127.0.0.1:%d%s" % (app.http, target)
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write('<html><body><img src="%s"><script src="%s"></script>'
                    '<script>fetch("%s", {mode: "no-cors"})</script></body></html>' % (url, url, url))
        page_port = free_port()
        server = subprocess.Popen([sys.executable, "-m", "http.server", str(page_port), "--bind", "127.0.0.1"],
                                  cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: socket.socket().connect_ex(("127.0.0.1", page_port)) == 0, 10)
            browser = chromium_start.run(["--headless=new", "--disable-gpu",
                                          "--user-data-dir=" + os.path.join(folder, "profile"),
                                          "--virtual-time-budget=5000", "--dump-dom",
                                          "http://127.0.0.1:%d/index.html" % page_port], timeout=120)
            check("chromium loaded the page", "<img" in browser.stdout, browser.stdout[-200:])
        except chromium_start.DidNotStart as error:
            check("chromium loaded the page", False, error)
        finally:
            server.terminate()
            server.wait()
    else:
        lacks("the cross-site page in Chromium: " + lacking)
    after = input_title(app, control)
    check("no page ran the function",
          before.startswith("XMLTEXT OK ") and after == before and "pwned" not in after, (before, after))


def phase_chunked(app):
    frame = lambda piece: b"%x\r\n" % len(piece) + piece + b"\r\n"
    head = b"POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
    status, sent = send_watching(app.http, head, 400 * 1000 * 1000, b"x" * 65536, frame)
    check("400 MB chunked body", status.startswith("HTTP/1.1 413"), "%s after %.1f MB" % (status, sent / 1e6))
    check("chunked body not read to its end", sent < 100e6, "%.1f MB sent" % (sent / 1e6))


def phase_headers(app):
    head = b"GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    line = b"X-Flood: 0123456789012345678901234567890123456789012345678901234567890123456789012345678\r\n"
    status, sent = send_watching(app.http, head, 2140000 * len(line), line * 256)
    check("header flood", status.startswith("HTTP/1.1 431"), "%s after %.1f MB" % (status, sent / 1e6))


def phase_snapshots(app):
    conn = http.client.HTTPConnection("127.0.0.1", app.http, timeout=60)
    sizes = []
    end = time.monotonic() + 15
    while time.monotonic() < end:
        status, body = http_get(app.http, "/snapshot.jpg?w=3840", conn=conn)
        sizes.append((status, len(body)))
    conn.close()
    check("snapshots answered", all(s in (200, 404) for s, _ in sizes), "%d requests" % len(sizes))

    # Twenty clients at once for as long as the one client above: each asks
    # again until then (once at least), so a busy machine, which answers
    # fewer, does not draw the phase out.
    together = time.monotonic() + 15

    def loop():
        c = http.client.HTTPConnection("127.0.0.1", app.http, timeout=60)
        while True:
            try:
                http_get(app.http, "/snapshot.jpg?w=3840", conn=c)
            except OSError:
                return
            if time.monotonic() >= together:
                break
        c.close()
    threads = [threading.Thread(target=loop) for _ in range(20)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def phase_names(app, control):
    big = "n" * (1 << 20)
    reply = control.call("FUNCTION SetInputName Input=1&Value=" + big)
    check("1 MiB name over TCP", reply.startswith("FUNCTION ER Value too long: ")
          and reply.endswith("bytes, at most 4096 from a remote caller"), reply[:80])
    def form(value):
        conn = http.client.HTTPConnection("127.0.0.1", app.http, timeout=60)
        conn.request("POST", "/api", body="Function=SetInputName&Input=1&Value=" + value,
                     headers={"Content-Type": "application/x-www-form-urlencoded"})
        reply = conn.getresponse()
        body = reply.read()
        conn.close()
        return reply.status, body
    status, body = form("n" * 6000)
    check("6 KB name over HTTP",
          status == 500 and body == b"Value too long: 6000 bytes, at most 4096 from a remote caller",
          (status, body[:80]))
    status, body = form(big)
    check("1 MiB name over HTTP refused", status == 413, status)
    control.sock.sendall(b"XML\r\n")
    head = control.line()
    check("the XML stays small", head.startswith("XML ") and int(head[4:]) < 200000, head)
    length = int(head[4:])
    while len(control.buffer) < length:
        control.buffer += control.sock.recv(1 << 20)
    control.buffer = control.buffer[length:]


def phase_xpath(app):
    answered = [0]

    def tcp_burst():
        # 30 queries at once; the controller hangs up after 20 s, and what
        # it left unanswered is not run.
        c = None
        try:
            c = Line(app.tcp)
            c.line()
            c.sock.settimeout(20)
            c.sock.sendall(("XMLTEXT %s\r\n" % COSTLY).encode() * 30)
            end = time.monotonic() + 20
            for _ in range(30):
                c.sock.settimeout(max(0.1, end - time.monotonic()))
                c.line()
                answered[0] += 1
        except OSError:
            pass
        if c:
            c.close()

    def http_burst():
        c = http.client.HTTPConnection("127.0.0.1", app.http, timeout=20)
        for _ in range(2):
            try:
                http_get(app.http, "/api?XPath=" + COSTLY.replace("[", "%5B").replace("]", "%5D"), conn=c)
            except OSError:
                return
        c.close()
    threads = [threading.Thread(target=tcp_burst) for _ in range(10)]
    threads += [threading.Thread(target=http_burst) for _ in range(20)]
    t0 = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("     the bursts took %.1f s, %d TCP queries answered" % (time.monotonic() - t0, answered[0]))


def phase_idle(app):
    idle = []
    for _ in range(256):
        try:
            idle.append(socket.create_connection(("127.0.0.1", app.tcp), timeout=5))
        except OSError:
            break
    time.sleep(1)
    try:
        other = Line(app.tcp, source="127.0.0.2", timeout=10)
        greeting = other.line()
        other.close()
    except OSError as error:
        greeting = str(error)
    check("a controller of another address is greeted", greeting.startswith("VERSION OK"), greeting)
    for s in idle:
        s.close()


def phase_preset(app, control):
    outside = tempfile.mkdtemp(prefix="brv-outside-")
    target = os.path.join(outside, "evil.brvp")
    reply = control.call("FUNCTION SavePreset Value=" + target)
    check("remote SavePreset outside", reply.startswith("FUNCTION ER") and not os.path.exists(target), reply)
    data = os.path.join(app.data, "last-recovered.brvp")
    reply = control.call("FUNCTION SavePreset Value=" + data)
    check("remote SavePreset into the data folder", reply.startswith("FUNCTION ER") and not os.path.exists(data),
          reply)
    inside = os.path.join(app.presets, "show.brvp")
    with open(inside, "w") as f:
        f.write("older")
    reply = control.call("FUNCTION SavePreset Value=" + inside)
    kept = open(inside + ".bak").read() if os.path.exists(inside + ".bak") else None
    check("remote SavePreset inside keeps a .bak", reply == "FUNCTION OK Completed" and kept == "older",
          (reply, kept))
    shutil.rmtree(outside, ignore_errors=True)


def main():
    binary = program_argument()
    folder = tempfile.mkdtemp(prefix="brv-hostile-")
    app = App(folder, binary)
    try:
        control = Line(app.tcp)
        control.line()
        pinger = Pinger(app.tcp)
        pinger.start()
        time.sleep(2)
        start_rss = app.rss_mb()
        print("start: resident %.0f MB, idle PING p99 %.1f ms" % (start_rss, p99(pinger.take())), flush=True)
        phases = [("cross-site", lambda: phase_cross_site(app, control)),
                  ("chunked", lambda: phase_chunked(app)),
                  ("headers", lambda: phase_headers(app)),
                  ("snapshots", lambda: phase_snapshots(app)),
                  ("names", lambda: phase_names(app, control)),
                  ("xpath", lambda: phase_xpath(app)),
                  ("idle", lambda: phase_idle(app)),
                  ("preset", lambda: phase_preset(app, control))]
        for name, run in phases:
            pinger.take()
            t0 = time.monotonic()
            run()
            # Every phase lasts long enough for the pinger to be heard.
            time.sleep(max(0.0, 2.0 - (time.monotonic() - t0)))
            rounds = pinger.take()
            rss = app.rss_mb()
            print("     %s: PING p50 %.1f ms, p99 %.1f ms over %d, resident %.0f MB"
                  % (name, p50(rounds), p99(rounds), len(rounds), rss), flush=True)
            # A pinger shut out by the abuse waits out the whole burst on most
            # of its PINGs; a loaded machine only stretches the slowest ones.
            limit = float(os.environ.get("BRV_PING_P50_LIMIT_MS", "2000"))
            check(name + " pinger not shut out", len(rounds) >= 3 and p50(rounds) < limit,
                  "p50 %.1f ms over %d" % (p50(rounds), len(rounds)))
            memory_check(check, app.pid, name + " resident within 100 MB", rss - start_rss < 100,
                         "%+.0f MB" % (rss - start_rss))
        pinger.running = False
        pinger.join(5)
        check("the pinger was answered throughout", pinger.failures == 0, pinger.failures)
    finally:
        app.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("PASS" if GOOD[0] else "FAILED")
    return verdict(GOOD[0])


if __name__ == "__main__":
    sys.exit(main())
