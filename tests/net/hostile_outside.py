#!/usr/bin/env python3
"""Reproductions of what a hostile client on the LAN tried against the
running application, one function each in CHECKS, each against an
application of its own (data/red_program.brvp, two inputs) started under
Xvfb with the web settings the check needs (the file checks: one with a
HOME, a web password and a stream key of its own, PolicyApp). Each check prints its lines and the run fails when any
of them fails.

    python3 tests/net/hostile_outside.py build/brivane [check ...]

The application is stopped by its process id."""
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import Tcp, check, free_port, kill_group, last_preset_text, memory_check, own_ports, program_argument, wait_for, wait_running  # noqa: E402

DATA = os.path.join(HERE, "..", "outputs", "data")
CHROME = ("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/120.0.0.0 Safari/537.36")


class App:
    """The application under xvfb-run with `web` merged into its web settings."""

    def __init__(self, binary, web=None, state=None, ext=None):
        self.folder = tempfile.mkdtemp(prefix="brv-outside-")
        self.data = os.path.join(self.folder, "data")
        os.makedirs(self.data)
        self.tcp = free_port()
        self.http = free_port()
        settings = {"tcpPort": self.tcp, "port": self.http}
        settings.update(web or {})
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": settings, "ext": ext or {}}), f)
        preset = os.path.join(self.folder, "red_program.brvp")
        if state is None:
            shutil.copy(os.path.join(DATA, "red_program.brvp"), preset)
        else:
            with open(preset, "w") as f:
                json.dump({"format": "Brivane-preset", "version": "1.0.39", "state": state(self.folder)}, f)
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner,
               os.path.abspath(binary), "--user-data", self.data, preset]
        out_path = os.path.join(self.folder, "app.out")
        with open(out_path, "w") as out, open(os.path.join(self.folder, "app.err"), "w") as err:
            self.proc = subprocess.Popen(cmd, env=dict(os.environ, QT_QPA_PLATFORM="xcb"),
                                         cwd=self.folder, stdout=out, stderr=err,
                                         start_new_session=True)
        if not wait_for(lambda: open(out_path).readline().endswith("\n"), 30):
            kill_group(self.proc)
            raise SystemExit("xvfb-run did not start")
        self.pid = int(open(out_path).readline().split()[3])
        log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_running(self.proc, log, 60):
            kill_group(self.proc)
            raise SystemExit("the application did not start")

    def alive(self):
        return self.proc.poll() is None and os.path.exists("/proc/%d" % self.pid)

    def stop(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
            self.proc.wait(timeout=30)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            os.kill(self.pid, signal.SIGKILL)
            self.proc.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)


def http_call(port, method, target, headers=None, body=None):
    """Status, headers (lower-case names) and body of one request."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    conn.request(method, target, body=body, headers=headers or {})
    reply = conn.getresponse()
    data = reply.read()
    conn.close()
    return reply.status, {k.lower(): v for k, v in reply.getheaders()}, data


def lan_page_headers(post=False):
    """What Chromium sends from a page on another private address that asks
    for no Referer, to http://<LAN address>: no fetch metadata (the address
    is not a trustworthy one), no Referer, and on a POST "Origin: null"."""
    h = {"User-Agent": CHROME, "Accept": "image/avif,image/webp,image/apng,*/*;q=0.8",
         "Accept-Language": "en-US,en;q=0.9", "Accept-Encoding": "gzip, deflate"}
    if post:
        h["Origin"] = "null"
    return h


def title(control):
    return control.ask("XMLTEXT zaro/inputs/input[1]/@title")[len("XMLTEXT OK "):]


def cross_site_through_the_lan_address(binary):
    """A page of another LAN address runs nothing through GET or POST; curl
    keeps its GET form; with a web password a page on this machine (another
    port) reads nothing without the login and no reply says "*"."""
    app = App(binary)
    try:
        control = Tcp(app.tcp)
        before = title(control)
        target = "/api?Function=SetInputName&Input=1&Value=pwned"
        status, _, _ = http_call(app.http, "GET", target, lan_page_headers())
        check("LAN page's GET refused", status == 403, status)
        status, _, _ = http_call(app.http, "POST", "/api", lan_page_headers(True),
                                 "Function=SetInputName&Input=1&Value=pwned")
        check("LAN page's POST refused", status == 403, status)
        check("the input keeps its name", title(control) == before, title(control))
        status, _, _ = http_call(app.http, "GET", "/api?Function=SetInputName&Input=1&Value=curl",
                                 {"User-Agent": "curl/7.88.1", "Accept": "*/*"})
        check("curl's GET still runs the function", status == 200 and title(control) == "curl",
              (status, title(control)))
        control.ask("FUNCTION SetInputName Input=1&Value=" + before)
    finally:
        app.stop()

    app = App(binary, {"password": "outside-pw"})
    try:
        page = {"User-Agent": CHROME, "Origin": "http://127.0.0.1:3000", "Accept": "*/*",
                "Sec-Fetch-Site": "same-site", "Sec-Fetch-Mode": "cors"}
        for target in ("/api", "/statejson", "/api/brivane", "/snapshot.jpg"):
            status, headers, body = http_call(app.http, "GET", target, page)
            check("local page reads %s only with the login" % target,
                  status == 401 and headers.get("access-control-allow-origin") != "*",
                  (status, headers.get("access-control-allow-origin")))
        status, _, _ = http_call(app.http, "GET", "/statejson", {"User-Agent": "curl/7.88.1"})
        check("a program on this machine still reads", status == 200, status)
        check("the application is alive", app.alive(), "")
    finally:
        app.stop()


def greeted(port, source, timeout=5):
    """True when a new connection from `source` is greeted."""
    import socket
    s = socket.socket()
    s.settimeout(timeout)
    try:
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        return s.recv(64).startswith(b"VERSION OK")
    except OSError:
        return False
    finally:
        s.close()


def busy_peers_fill_the_tcp_places(binary):
    """8 addresses x 32 connections, each of which sent a PING, take every
    place; a new controller of another address is still greeted, and so is
    another program on this machine while one holds all of its share."""
    import socket
    app = App(binary)
    held = []
    try:
        for a in range(8):
            for _ in range(32):
                s = socket.socket()
                s.bind(("127.0.0.%d" % (a + 2), 0))
                s.connect(("127.0.0.1", app.tcp))
                s.recv(64)
                s.sendall(b"PING\r\n")
                s.recv(64)
                held.append(s)
        check("a new controller is greeted with every place taken", greeted(app.tcp, "127.0.0.20"), "")
        local = [socket.create_connection(("127.0.0.1", app.tcp)) for _ in range(32)]
        held.extend(local)
        other = subprocess.run([sys.executable, "-c",
                                "import socket; s = socket.create_connection(('127.0.0.1', %d));"
                                " print(s.recv(64))" % app.tcp], capture_output=True, text=True,
                               timeout=30)
        check("another local program is greeted", "VERSION OK" in other.stdout, other.stdout.strip())
        check("the application is alive", app.alive(), "")
    finally:
        for s in held:
            s.close()
        app.stop()


def rss_mb(pid):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) // 1024
    except OSError:
        pass
    return 0


def deep_json_upload(binary):
    """100,000 '[' then 100,000 ']' posted as macros used to end the process
    with SIGSEGV (a recursive copy of the document on the GUI thread)."""
    app = App(binary)
    try:
        body = "[" * 100000 + "]" * 100000
        status, _, reply = http_call(app.http, "POST", "/automation/macros",
                                     {"Content-Type": "application/json", "User-Agent": "curl/7.88.1"}, body)
        check("refused as too deep", status == 400 and b"nested too deeply" in reply, (status, reply[:80]))
        check("the application is alive", wait_for(app.alive, 2) and app.alive(), "")
        control = Tcp(app.tcp)
        check("and answers", control.ask("PING") == "PING OK PONG", "")
    finally:
        app.stop()


def csv_bomb(folder):
    path = os.path.join(folder, "bomb.csv")
    with open(path, "w") as f:
        block = "1,2\n" * 100000
        for _ in range(50):  # 20 MB, 5 M rows
            f.write(block)
    return {"inputs": [{"key": "in-red", "number": 1, "type": "Colour", "title": "Red",
                        "source": {"colour": "#FF0000"}}],
            "dataSources": [{"id": "ds-bomb", "name": "Bomb", "type": "Excel/CSV", "url": path,
                             "updateMs": 2000}]}


def data_source_bomb(binary):
    """A small CSV of millions of rows drove the process to 10 GB and the
    autosave wrote it whole into every Last Preset: the load fails with its
    reason, memory stays low and the Last Preset small."""
    app = App(binary, state=csv_bomb)
    try:
        log = os.path.join(app.data, "logs", "brivane.log")
        refused = wait_for(lambda: "more than 50000 rows" in open(log).read(), 60)
        check("the load fails with its reason", refused, "")
        peak = rss_mb(app.pid)
        memory_check(check, app.pid, "RSS below 1.5 GB", 0 < peak < 1536, "%d MB" % peak)
        control = Tcp(app.tcp)
        control.ask("FUNCTION SetInputName Input=1&Value=edited")
        wait_for(lambda: "edited" in last_preset_text(app.data), 30)
        size = len(last_preset_text(app.data).encode())
        check("the Last Preset stays small", 0 < size < (1 << 20), size)
        check("the application is alive", app.alive(), "")
    finally:
        app.stop()


def pptx_bomb(folder):
    """A 100,000-slide presentation of a few hundred kilobytes, with a chart
    part, so that LibreOffice converts it (the built-in renderer leaves
    charts out and hands such decks on)."""
    import zipfile
    path = os.path.join(folder, "bomb.pptx")
    ns = ('xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
          'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
          'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
    slides = 100000
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Default Extension="rels" ContentType="application/'
                   'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
                   'ContentType="application/xml"/><Override PartName="/ppt/presentation.xml" '
                   'ContentType="application/vnd.openxmlformats-officedocument.presentationml.'
                   'presentation.main+xml"/><Override PartName="/ppt/slides/slide1.xml" '
                   'ContentType="application/vnd.openxmlformats-officedocument.presentationml.'
                   'slide+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
                   'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
                   'officeDocument" Target="ppt/presentation.xml"/></Relationships>')
        z.writestr("ppt/presentation.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><p:presentation %s><p:sldIdLst>%s'
                   '</p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/></p:presentation>'
                   % (ns, "".join('<p:sldId id="%d" r:id="rId%d"/>' % (256 + i, i + 1)
                                  for i in range(slides))))
        z.writestr("ppt/_rels/presentation.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/relationships">%s</Relationships>'
                   % "".join('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/'
                             'officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/>'
                             % (i + 1) for i in range(slides)))
        z.writestr("ppt/charts/chart1.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><c:chartSpace xmlns:c="http://schemas.'
                   'openxmlformats.org/drawingml/2006/chart"/>')
        z.writestr("ppt/slides/slide1.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><p:sld %s><p:cSld><p:spTree><p:nvGrpSpPr>'
                   '<p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
                   '</p:spTree></p:cSld></p:sld>' % ns)
    return {"inputs": [{"key": "in-deck", "number": 1, "type": "PowerPoint", "title": "Deck",
                        "source": {"path": path}}]}


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = open("/proc/%s/stat" % entry).read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append((int(entry), int(fields[2])))  # pid, process group
    return found


def group_alive(pgid):
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = open("/proc/%s/stat" % entry).read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[2]) == pgid and fields[0] != "Z":
            return True
    return False


def converter_dies_with_the_application(binary):
    """LibreOffice converting a 100,000-slide deck ran at full speed to
    6.5 GB and outlived the application after kill -9: it runs in a group of
    its own within a memory limit, and the group goes with the application."""
    if not shutil.which(os.environ.get("BRV_SOFFICE", "soffice")):
        print("SKIP no LibreOffice")
        return
    app = App(binary, state=pptx_bomb)
    groups = []
    try:
        def converter():
            groups[:] = [g for p, g in children_of(app.pid) if p == g]
            return bool(groups)
        check("the converter runs in a group of its own", wait_for(converter, 60), "")
        os.kill(app.pid, signal.SIGKILL)
        app.proc.wait(timeout=30)
        gone = wait_for(lambda: not any(group_alive(g) for g in groups), 5)
        check("the converter is gone 5 s after kill -9", gone, groups)
    finally:
        for g in groups:
            try:
                os.killpg(g, signal.SIGKILL)
            except OSError:
                pass
        app.stop()


def osc_string(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def osc_fan_out_datagram():
    """A bundle of "/brv/input/*/solo 1" messages filling one 65 KB datagram."""
    import struct
    message = osc_string("/brv/input/*/solo") + osc_string(",i") + struct.pack(">i", 1)
    body = osc_string("#bundle") + struct.pack(">Q", 1)
    while len(body) + 4 + len(message) < 65000:
        body += struct.pack(">i", len(message)) + message
    return body


def osc_fan_out_against_a_controller(binary):
    """Ten 65 KB fan-out OSC datagrams a second for three seconds while a TCP
    controller pings: the application lives, the controller is answered
    throughout and the OSC log says the datagrams were cut to their budget."""
    import socket
    import threading
    import time
    osc_port = free_port()
    app = App(binary, ext={"osc": {"enabled": True, "port": osc_port}})
    try:
        control = Tcp(app.tcp)
        rounds = []
        done = [False]

        def ping():
            while not done[0]:
                t0 = time.monotonic()
                control.ask("PING")
                rounds.append((time.monotonic() - t0) * 1000)
                time.sleep(0.02)

        pinger = threading.Thread(target=ping)
        pinger.start()
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        datagram = osc_fan_out_datagram()
        for _ in range(30):
            sender.sendto(datagram, ("127.0.0.1", osc_port))
            time.sleep(0.1)
        time.sleep(1)
        done[0] = True
        pinger.join(30)
        rounds.sort()
        p99 = rounds[int(len(rounds) * 0.99) - 1] if rounds else -1
        print("     PING over %d rounds: p50 %.1f ms, p99 %.1f ms, datagram %d bytes"
              % (len(rounds), rounds[len(rounds) // 2] if rounds else -1, p99, len(datagram)))
        check("the controller was answered throughout", len(rounds) >= 50, len(rounds))
        check("the application is alive", app.alive(), "")
    finally:
        app.stop()


# ---- files a remote caller names, and what a remote import may change ----------

SHADOW = "root:*:19000:0:99999:7:::\nbrv-shadow-canary:$6$x$y:19000:0:99999:7:::\n"
WEB_PASSWORD = "hostile-web-pw-7"
STREAM_KEY = "hostile-stream-key-3"


class PolicyApp:
    """Brivane on its own HOME and data folder, with a web password and a
    stream key in its credential store; the harness script, when given (or
    made by a callable from the application, whose ports are chosen), runs
    once it has started. With keep_settings it starts again on the
    settings the last run of the same root left."""

    def __init__(self, root, binary, script=None, ready=None, keep_settings=False):
        self.root = root
        self.home = os.path.join(root, "home")
        self.docs = os.path.join(self.home, "Documents")
        self.presets = os.path.join(self.docs, "Brivane")
        self.data = os.path.join(root, "data")
        self.outside = os.path.join(root, "outside")
        self.run = os.path.join(root, "run")
        for folder in (self.presets, self.data, self.outside, self.run):
            os.makedirs(folder, exist_ok=True)
        os.chmod(self.run, 0o700)
        self.port, self.http = free_port(), free_port()
        self.recordings = os.path.join(root, "recordings")
        os.makedirs(self.recordings, exist_ok=keep_settings)
        settings = self.settings() if keep_settings else {}
        settings["web"] = dict(settings.get("web", {}), tcpPort=self.port, port=self.http)
        settings["recording"] = dict(settings.get("recording", {}), folder=self.recordings)
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        secrets = os.path.join(self.data, "credentials.json")
        with open(secrets, "w") as f:
            json.dump({"web.password": WEB_PASSWORD, "stream.key": STREAM_KEY}, f)
        os.chmod(secrets, 0o600)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_TEST="1", HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"), XDG_RUNTIME_DIR=self.run)
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner,
               os.path.abspath(binary), "--user-data", self.data]
        if callable(script):
            script = script(self)
        if script:
            path = os.path.join(root, "setup.js")
            with open(path, "w") as f:
                f.write(script)
            cmd += ["--eval", path]
        self.output = os.path.join(root, "app.out")
        with open(self.output, "w") as out:
            self.proc = subprocess.Popen(cmd, env=env, cwd=root, stdout=out, stderr=subprocess.STDOUT,
                                         start_new_session=True)
        if not wait_for(lambda: self.text(self.output).endswith("\n"), 60):
            kill_group(self.proc)
            raise SystemExit("xvfb-run did not start")
        self.pid = int(self.text(self.output).split("\n")[0].split()[3])
        ready = ready or ("[eval] " if script else "Brivane is running")
        log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_for(lambda: ready in self.text(self.output) + self.text(log), 120):
            kill_group(self.proc)
            raise SystemExit("the application did not start:\n" + self.text(self.output)[-3000:])
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=60)
        self.buffer = b""
        self.line()

    @staticmethod
    def text(path):
        try:
            with open(path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def log(self):
        return self.text(os.path.join(self.data, "logs", "brivane.log"))

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise ConnectionError("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace").strip()

    def function(self, name, **params):
        query = "&".join("%s=%s" % (k, urllib.parse.quote(str(v), safe="/:|,")) for k, v in params.items())
        self.sock.sendall(("FUNCTION %s %s\r\n" % (name, query)).encode())
        return self.line()

    def get(self, path):
        """Status and body of a GET as curl sends it (no browser headers)."""
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.http, path))
        try:
            with urllib.request.urlopen(request, timeout=30) as r:
                return r.status, r.read().decode(errors="replace")
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode(errors="replace")
        except OSError as error:
            return 0, str(error)

    def settings(self):
        try:
            return json.loads(self.text(os.path.join(self.data, "settings.json")))
        except ValueError:
            return {}

    def alive(self):
        return self.proc.poll() is None and os.path.exists("/proc/%d" % self.pid)

    def stop(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
            self.proc.wait(timeout=60)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            kill_group(self.proc)


def secret_in(text):
    return any(s in text for s in (WEB_PASSWORD, STREAM_KEY, "brv-shadow-canary"))


# ---- files a remote caller names ------------------------------------------------

def check_prompter_reads_no_data_file(app):
    for name in ("credentials.json", "settings.json"):
        reply = app.function("PrompterLoad", Value=os.path.join(app.data, name))
        _status, state = app.get("/prompter/state?full=1")
        check("PrompterLoad of the data folder's %s is refused and shows nothing" % name,
              reply.startswith("FUNCTION ER") and not secret_in(reply + state), (reply, state[:200]))


def check_exports_write_nowhere_else(app):
    victim = os.path.join(app.outside, "victim.config")
    with open(victim, "w") as f:
        f.write("keep me")
    lan = os.path.join(app.run, "brivane-livelan")
    for fn in ("ZaroExportSettings", "ZaroWriteReport"):
        for target in (victim, os.path.join(lan, "%s.m3u8" % fn), os.path.join(app.data, "%s.json" % fn)):
            reply = app.function(fn, Value=target)
            written = os.path.exists(target) and (target != victim or open(target).read() != "keep me")
            check("%s over %s is refused" % (fn, os.path.relpath(target, app.root)),
                  reply.startswith("FUNCTION ER") and not written, reply)
        status, body = app.get("/livelan/hls/%s.m3u8" % fn)
        check("/livelan/hls serves nothing %s wrote" % fn, status != 200 and not secret_in(body), status)
    inside = os.path.join(app.presets, "export.config")
    reply = app.function("ZaroExportSettings", Value=inside)
    check("an export into the presets folder still works", reply == "FUNCTION OK Completed"
          and os.path.exists(inside), reply)


def check_imports_read_no_absolute_file(app):
    shadow = os.path.join(app.outside, "shadow")
    for ext in (".config", ".xml", ".brvp", ".zaro"):
        with open(shadow + ext, "w") as f:
            f.write(SHADOW)
    before = app.settings().get("shortcuts", [])
    for fn, ext in (("ZaroImportSettings", ".config"), ("ZaroImportShortcuts", ".xml"),
                    ("ZaroOpenPresetNoCache", ".zaro"), ("OpenPreset", ".brvp")):
        for path in (shadow + ext, "/etc/shadow", os.path.join(app.docs, "..", "..", "outside", "shadow" + ext)):
            reply = app.function(fn, Value=path)
            check("%s of %s is refused" % (fn, path),
                  reply == "FUNCTION ER Unable to open " + path + FOLDER_RULE, reply)
    check("nothing of the refused files reached the settings or the state",
          app.settings().get("shortcuts", []) == before and not secret_in(app.get("/api")[1]))


# ---- what a remote import may change ---------------------------------------------

def check_remote_settings_import_keeps_folders(app):
    exported = os.path.join(app.presets, "base.config")
    app.function("ZaroExportSettings", Value=exported)
    text = open(exported, encoding="utf-8-sig").read()
    elsewhere = os.path.join(app.outside, "recordings")
    for name, value in (("StoragePath", elsewhere), ("WebServerPort", str(free_port()))):
        pattern = r'(<setting name="%s" serializeAs="String">\s*)(<value\s*/>|<value>[\s\S]*?</value>)' % name
        text = re.sub(pattern, lambda m: m.group(1) + "<value>%s</value>" % value, text, count=1)
    placed = os.path.join(app.docs, "placed.config")
    with open(placed, "w") as f:
        f.write(text)
    web = app.settings().get("web")
    reply = app.function("ZaroImportSettings", Value=placed)
    settings = app.settings()
    check("a remote settings import keeps the recording folder and the control settings",
          settings.get("recording", {}).get("folder") == app.recordings and settings.get("web") == web,
          (reply, settings.get("recording", {}).get("folder")))
    app.function("Snapshot")
    check("a snapshot afterwards is written into the recording folder",
          wait_for(lambda: any(n.endswith(".png") for n in os.listdir(app.recordings)), 20)
          and not os.path.exists(elsewhere), os.listdir(app.recordings))


def check_remote_shortcuts_run_as_remote(app):
    shortcuts = os.path.join(app.docs, "keys.xml")
    with open(shortcuts, "w") as f:
        f.write('<?xml version="1.0"?>\n<ArrayOfShortcut><Shortcut><Key>F7</Key>'
                '<Function>SendKeys</Function><Value>hostile{ENTER}</Value></Shortcut></ArrayOfShortcut>\n')
    reply = app.function("ZaroImportShortcuts", Value=shortcuts)

    def added():
        return [s for s in app.settings().get("shortcuts", []) if s.get("fn") == "SendKeys"]
    check("the imported shortcut is marked as a remote caller's", reply == "FUNCTION OK Completed"
          and wait_for(lambda: added() and all(s.get("remoteImport") for s in added()), 20), (reply, added()))
    app.function("KeyPress", Value="F7")
    check("a remote KeyPress of it is refused SendKeys",
          wait_for(lambda: "Function not available with enhanced security enabled" in app.log(), 10)
          and "keystrokes from a local caller" not in app.log(), app.log()[-600:])


PRESET_SCRIPT = """
brv.exec("AddInput", "", "Title|classic-Blue");
var key = JSON.parse(brv.state()).inputs[0].key;
var options = {};
options["bind|" + key + "|Headline.Text"] = "Text";
brv.updateState(JSON.stringify({dataSources: [
  {id: "t1", name: "Shadow", type: "Text", url: "%(shadow)s", updateMs: 500, options: options}]}));
brv.exec("SavePreset", "", "%(preset)s");
brv.updateState(JSON.stringify({dataSources: []}));
// Once the file is there, the operator opens the preset: its title shows
// the file's first line, as it should for a local caller.
for (var i = 0; i < 600 && !brv.fileExists("%(go)s"); ++i) brv.sleep(100);
brv.exec("OpenPreset", "", "%(preset)s");
var local = false;
for (var j = 0; j < 100 && !local; ++j) {
  brv.sleep(100);
  local = brv.state().indexOf("brv-shadow-canary") >= 0 || brv.state().indexOf("root:*") >= 0;
}
"local " + local
"""


def check_remote_preset_data_source(binary, root):
    """Its own run: the harness saves the preset before the file it names
    exists, so only an open that reads the file can show its lines."""
    docs = os.path.join(root, "home", "Documents")
    preset = os.path.join(docs, "shadow.brvp")
    shadow = os.path.join(root, "outside", "shadow.txt")
    go = os.path.join(root, "go")
    app = PolicyApp(root, binary, PRESET_SCRIPT % {"shadow": shadow, "preset": preset, "go": go},
                    ready="Brivane is running")
    try:
        with open(shadow, "w") as f:
            f.write(SHADOW)
        open(go, "w").close()
        check("opened locally, the title shows the file",
              wait_for(lambda: "[eval] local true" in app.text(app.output), 30),
              [l for l in app.text(app.output).splitlines() if l.startswith("[eval]")])
        saved = app.text(preset)
        check("the preset holds the Text data source bound to its title",
              shadow in saved and '"Text"' in saved and "bind|" in saved, saved[:300])
        reply = app.function("OpenPreset", Value=preset)
        time.sleep(3)
        shown = app.get("/api")[1] + app.get("/titlesjson")[1] + app.get("/statejson")[1]
        check("a preset opened remotely reads no file outside through its data source",
              reply == "FUNCTION OK Completed" and not secret_in(shown),
              (reply, [l for l in shown.splitlines() if "canary" in l][:3]))
        check("the application lives", app.alive())
    finally:
        app.stop()


def files_a_remote_caller_names(binary):
    """PrompterLoad of the data folder's files, zAro exports over files
    elsewhere and into the LAN HLS folder, imports and opens of absolute
    files, and what a remote settings or shortcuts import may change, on one
    application with a web password and a stream key in its credential
    store."""
    with tempfile.TemporaryDirectory(prefix="brv-hostile-") as root:
        app = PolicyApp(root, binary, 'brv.addInput("Teleprompter")\n')
        try:
            for run in (check_prompter_reads_no_data_file, check_exports_write_nowhere_else,
                        check_imports_read_no_absolute_file, check_remote_settings_import_keeps_folders,
                        check_remote_shortcuts_run_as_remote):
                run(app)
            check("the application lived through every check", app.alive())
            check("no log line holds a secret", not secret_in(app.log()))
        finally:
            app.stop()


def data_source_of_a_remote_preset(binary):
    with tempfile.TemporaryDirectory(prefix="brv-hostile-") as root:
        check_remote_preset_data_source(binary, root)


# ---- secrets the operator wrote, and bombs a caller stores ----------------------

OPERATOR_EXPORTS = """
brv.addInput("Teleprompter");
brv.exec("ZaroExportSettings", "", "%(docs)s/operator.config");
brv.exec("SavePreset", "", "%(docs)s/operator.zaro");
brv.exec("SavePreset", "", "%(docs)s/operator.brvp");
"exported"
"""


def secrets_an_operator_wrote(binary):
    """The operator's zAro settings and preset exports and presets in
    Documents/Brivane (the exports keep the stream key and the RTMP password
    in clear, as the other program needs) were shown whole by a remote
    PrompterLoad: a script is read, none of these, whatever its name."""
    with tempfile.TemporaryDirectory(prefix="brv-hostile-") as root:
        docs = os.path.join(root, "home", "Documents", "Brivane")
        app = PolicyApp(root, binary, OPERATOR_EXPORTS % {"docs": docs})
        try:
            check("the operator's exports are written",
                  wait_for(lambda: all(os.path.exists(os.path.join(docs, "operator" + e))
                                       for e in (".config", ".zaro", ".brvp")), 30),
                  os.listdir(docs))
            planted = {
                "planted.config": '<?xml version="1.0" encoding="utf-8"?>\n<configuration><userSettings>'
                                  '<setting name="StreamKey"><value>%s</value></setting>'
                                  '</userSettings></configuration>\n' % STREAM_KEY,
                "planted.zaro": "<XML><Version>9</Version><Stream Key=\"%s\"/></XML>\n" % STREAM_KEY,
                "renamed-export.txt": '\ufeff<?xml version="1.0"?>\r\n<configuration><value>%s</value>'
                                      '</configuration>\r\n' % STREAM_KEY,
                "copied-key.md": "-----BEGIN OPENSSH PRIVATE KEY-----\n%s\n-----END OPENSSH PRIVATE KEY-----\n"
                                 % STREAM_KEY,
            }
            for name, text in planted.items():
                with open(os.path.join(docs, name), "w") as f:
                    f.write(text)
            for name in ["operator.config", "operator.zaro", "operator.brvp"] + sorted(planted):
                path = os.path.join(docs, name)
                reply = app.function("PrompterLoad", Value=path)
                _status, state = app.get("/prompter/state?full=1")
                check("a remote PrompterLoad of %s is refused and shows nothing" % name,
                      reply == "FUNCTION ER Unable to open " + path and not secret_in(state)
                      and "Version" not in state and "configuration" not in state, (reply, state[:160]))
            # An address's password took the input's title into every state
            # document and the as-run log (an address of another machine: one
            # of this machine is refused to a remote caller).
            # An RTMP address's stream key is a secret like its password.
            # (The pass phrase's input, last, stays on air.)
            for address in ("rtmp://192.0.2.9:9/live/address-pw-5-key",
                            "rtsp://operator:address-pw-5@192.0.2.9:9/live",
                            "srt://192.0.2.9:9?mode=caller&passphrase=address-pw-5"):
                reply = app.function("AddInput", Value="Stream|" + address)
                shown = "".join(app.get(p)[1] for p in ("/api", "/statejson", "/api/brivane",
                                                        "/automation/status"))
                check("the title of %s shows no password" % address.split(":")[0],
                      reply == "FUNCTION OK Completed" and "address-pw-5" not in shown
                      and ("***@192.0.2.9:9" in shown or "passphrase=***" in shown
                           or "192.0.2.9:9/live/***" in shown), reply)
            # Both went on air: the as-run log, its daily file and every
            # export wrote the title with the password.
            inputs = ElementTree.fromstring(app.get("/api")[1]).find("inputs")
            for element in inputs:
                if "192.0.2.9:9" in element.get("title", ""):
                    app.function("CutDirect", Input=element.get("number"))
            wait_for(lambda: "passphrase=***" in app.get("/asrun/csv")[1], 15)
            written = [app.get("/asrun/" + kind)[1] for kind in ("csv", "edl", "fcpxml")]
            reply = app.function("AsRunExportCSV", Value="asrun.csv")
            written.append(PolicyApp.text(os.path.join(app.recordings, "asrun.csv")))
            daily = os.path.join(app.data, "asrun")
            daily_text = "".join(PolicyApp.text(os.path.join(daily, n))
                                 for n in (os.listdir(daily) if os.path.isdir(daily) else []))
            check("the as-run exports show the masked title", reply == "FUNCTION OK Completed"
                  and "passphrase=***" in written[0] and "passphrase=***" in written[3],
                  (reply, written[0][:300]))
            check("the as-run log, its exports, the daily file and the log show no password",
                  not any("address-pw-5" in t for t in written) and "address-pw-5" not in daily_text
                  and "address-pw-5" not in app.log() and "address-pw-5" not in app.get("/asrun")[1],
                  written[0][:300])
            # A stream destination's pass phrase stayed in the Last Preset.
            reply = app.function("StreamingSetURL", Value="1,srt://192.0.2.9:7?mode=caller&passphrase=stream-pw-6")
            check("StreamingSetURL with a pass phrase answers OK", reply == "FUNCTION OK Completed", reply)
            wait_for(lambda: "192.0.2.9:7?mode=caller&passphrase=***" in last_preset_text(app.data), 30)
            last = last_preset_text(app.data)
            check("the Last Preset keeps the addresses masked", "***@192.0.2.9:9" in last
                  and "192.0.2.9:7?mode=caller&passphrase=***" in last
                  and "address-pw-5" not in last and "stream-pw-6" not in last,
                  last[:200])
            app.function("SavePreset", Value=os.path.join(docs, "addresses.brvp"))
            saved = PolicyApp.text(os.path.join(docs, "addresses.brvp"))
            check("and so does a preset", "address-pw-5" not in saved and "stream-pw-6" not in saved
                  and "***@192.0.2.9:9" in saved, "")
            history = os.path.join(app.data, "history")
            kept = "".join(PolicyApp.text(os.path.join(d, n)) for d, _s, names in os.walk(history)
                           for n in names)
            check("and so does the preset history", "address-pw-5" not in kept
                  and "stream-pw-6" not in kept, "")
            # A zAro preset is for the other program, which streams with the
            # whole address: a remote caller cannot read it back.
            exported = os.path.join(docs, "addresses.zaro")
            app.function("SavePreset", Value=exported)
            reply = app.function("PrompterLoad", Value=exported)
            check("a remote PrompterLoad of the zAro preset with the pass phrase is refused",
                  reply == "FUNCTION ER Unable to open " + exported
                  and "stream-pw-6" not in app.get("/prompter/state?full=1")[1], reply)
            script = os.path.join(docs, "script.txt")
            with open(script, "w") as f:
                f.write("# Opening\nGood evening.\n")
            reply = app.function("PrompterLoad", Value=script)
            check("a script there still loads", reply == "FUNCTION OK Completed"
                  and "Good evening" in app.get("/prompter/state?full=1")[1], reply)
            check("the application lives", app.alive())
        finally:
            app.stop()


def post_macros(app, document, replace=False):
    body = json.dumps(document)
    status, _, reply = http_call(app.http, "POST", "/automation/macros" + ("?replace=1" if replace else ""),
                                 {"Content-Type": "application/json", "User-Agent": "curl/7.88.1"}, body)
    try:
        return status, json.loads(reply)
    except ValueError:
        return status, {"raw": reply[:200].decode(errors="replace")}


def bombs_a_caller_stores(binary):
    """400,000 CSV rows took the application to 4.3 GB, 8,000 macros held
    the GUI thread for 18 s (an import quadratic in the macros held), six
    6 MB macro posts grew settings.json past the 16 MiB its reader takes
    (the next start ran on default settings): the rundown reads no more than
    its cap, a macro import past its count or bytes changes nothing, and the
    settings and the Last Preset stay readable."""
    with tempfile.TemporaryDirectory(prefix="brv-hostile-") as root:
        app = PolicyApp(root, binary)
        try:
            bomb = os.path.join(app.presets, "bomb.csv")
            with open(bomb, "w") as f:
                f.write("Name\n" + "a\n" * 400000)
            reply = app.function("RundownImportCSV", Value=bomb)
            check("400,000 rows are refused with the cap", reply ==
                  "FUNCTION ER The file is too large for a rundown: it has more than 100000 rows", reply)
            peak = rss_mb(app.pid)
            memory_check(check, app.pid, "RSS stays below 1 GB", 0 < peak < 1024, "%d MB" % peak)

            def macros(count, value=""):
                return {"macros": [{"name": "M", "steps": [{"fn": "Cut", "value": value}]}
                                   for _ in range(count)]}
            status, reply = post_macros(app, macros(10001))
            check("10,001 macros are refused", status == 400 and reply.get("error") ==
                  "Too many macros: at most 10000 are kept", (status, reply))
            status, reply = post_macros(app, macros(8000))
            check("8,000 macros import", status == 200 and reply.get("imported") == 8000, (status, reply))
            app.sock.sendall(b"PING\r\n")
            check("and the controller is answered", app.line() == "PING OK PONG", "")
            refused = 0
            for _ in range(6):
                status, reply = post_macros(app, macros(1, "v" * (6 << 20)))
                refused += status == 400 and "8 MiB" in reply.get("error", "")
            check("6 MB posts past the macros' 8 MiB are refused", refused >= 5, refused)
            settings = os.path.join(app.data, "settings.json")
            wait_for(lambda: os.path.getsize(settings) > (1 << 20), 10)
            size = os.path.getsize(settings)
            check("settings.json stays within its reader's 16 MiB", size <= (16 << 20), size)
            check("and reads as the settings", app.settings().get("web", {}).get("tcpPort") == app.port, "")
            show = os.path.join(app.presets, "show.csv")
            with open(show, "w") as f:
                f.write("Name,Notes\n" + "".join("Segment %d,%s\n" % (i, "n" * 100) for i in range(20000)))
            reply = app.function("RundownImportCSV", Value=show)
            check("a rundown of 20,000 rows imports", reply == "FUNCTION OK Completed", reply)
            wait_for(lambda: "Segment 19999" in last_preset_text(app.data), 30)
            size = len(last_preset_text(app.data).encode())
            check("the Last Preset holds it within the preset reader's 64 MiB", 0 < size <= (64 << 20), size)
            check("the application lives", app.alive())
        finally:
            app.stop()


# ---- the application's own browser and addresses of this machine -------------------

FOLDER_RULE = ": remote callers open files only in the folders set in Settings \u25b8 Web Controller"


def check_remote_input_kinds_open_nothing_outside(app):
    pics = os.path.join(app.outside, "pics")
    os.makedirs(pics, exist_ok=True)
    with open(os.path.join(pics, "private.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\nbrv-shadow-canary")
    private = os.path.join(app.outside, "private.mp4")
    with open(private, "wb") as f:
        f.write(b"brv-shadow-canary")
    before = app.get("/statejson")[1].count('"key"')
    for value in ("Stream|file:" + private, "Stream|file://" + private, "Stream|" + private,
                  "Photos|" + pics, "ImageSequence|" + pics,
                  "ImageSequence|" + os.path.join(pics, "private.png")):
        reply = app.function("AddInput", Value=value)
        check("a remote AddInput %s is refused" % value.split("|")[0] + " of " + os.path.relpath(
            value.split("|", 1)[1].replace("file://", "").replace("file:", ""), app.root),
            reply.startswith("FUNCTION ER Unable to open") and reply.endswith(FOLDER_RULE), reply)
    check("no input was made of them", app.get("/statejson")[1].count('"key"') == before)


def check_refusal_tells_the_rule_not_the_file(app):
    there = os.path.join(app.outside, "clip.mp4")
    with open(there, "wb") as f:
        f.write(b"\0")
    for path in ("/mnt/media/clip.mp4", there):
        reply = app.function("AddInput", Value="Video|" + path)
        check("AddInput of %s answers the rule" % path,
              reply == "FUNCTION ER Unable to open " + path + FOLDER_RULE, reply)


def remote_inputs_open_nothing_outside(binary):
    """Stream|file:, Photos| and ImageSequence| of files and folders outside
    the folders a remote caller may use used to open them; a refusal now says
    where a remote caller may open files, the same for a file that exists
    and for one that does not."""
    with tempfile.TemporaryDirectory(prefix="brv-hostile-") as root:
        app = PolicyApp(root, binary)
        try:
            check_remote_input_kinds_open_nothing_outside(app)
            check_refusal_tells_the_rule_not_the_file(app)
            check("the application lives", app.alive())
        finally:
            app.stop()


COSTLY_QUERY = "//*[//*[//*[//*]]]"


def costly_queries_over_fresh_connections(binary):
    """Six askers that opened a new connection for every costly XPath query
    counted as cheap peers, so a new controller's cheap query waited behind
    their queries (0.21-0.32 s): a peer is its address, and on loopback its
    program, so the askers stay costly and the cheap query goes first. Counted
    as the costly answers the askers got while the controller waited."""
    import threading
    app = App(binary)
    done = [False]
    answers = [0]
    lock = threading.Lock()

    def asker(address):
        while not done[0]:
            try:
                s = socket.socket()
                s.settimeout(60)
                s.bind((address, 0))
                s.connect(("127.0.0.1", app.tcp))
                s.recv(64)
                s.sendall(("XMLTEXT %s\r\n" % COSTLY_QUERY).encode())
                if s.recv(4096).startswith(b"XMLTEXT"):
                    with lock:
                        answers[0] += 1
                s.close()
            except OSError:
                time.sleep(0.05)

    askers = [threading.Thread(target=asker, args=("127.0.0.%d" % (30 + i),)) for i in range(6)]
    try:
        t0 = time.monotonic()
        control = Tcp(app.tcp)
        control.ask("XMLTEXT %s" % COSTLY_QUERY)
        print("     one costly query: %.0f ms" % ((time.monotonic() - t0) * 1000))
        for t in askers:
            t.start()
        wait_for(lambda: answers[0] >= 12, 60)
        newcomer = socket.socket()
        newcomer.settimeout(60)
        newcomer.bind(("127.0.0.50", 0))
        newcomer.connect(("127.0.0.1", app.tcp))
        newcomer.recv(64)
        meanwhile, waits = [], []
        for _ in range(9):
            before = answers[0]
            t0 = time.monotonic()
            newcomer.sendall(b"XMLTEXT zaro/inputs/input[1]/@title\r\n")
            newcomer.recv(4096)
            waits.append((time.monotonic() - t0) * 1000)
            meanwhile.append(answers[0] - before)
            time.sleep(0.1)
        newcomer.close()
        meanwhile.sort()
        waits.sort()
        print("     cheap query beside six costly askers: median %.0f ms, %d costly answers meanwhile"
              % (waits[4], meanwhile[4]))
        check("the cheap query goes before the askers' costly ones", meanwhile[4] < 2, meanwhile)
        check("the application is alive", app.alive(), "")
    finally:
        done[0] = True
        for t in askers:
            if t.is_alive():
                t.join(60)
        app.stop()


# ---- what a remote caller stores runs as its author ----------------------------

STORED_MACRO_SCRIPT = """
brv.addInput("Teleprompter");
for (var i = 0; i < 1200 && !brv.fileExists("%(go)s"); ++i) brv.sleep(100);
brv.exec("MacroPlay", "", "Stored");
brv.sleep(2000);
"played"
"""


def post_json(app, target, body):
    """Status and body of a POST as a controller sends it (no browser headers)."""
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (app.http, target), data=body.encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    try:
        with urllib.request.urlopen(request, timeout=30) as r:
            return r.status, r.read().decode(errors="replace")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode(errors="replace")


class StoredMacro:
    """A macro posted to /automation/macros whose steps write over a file of
    the home folder, show the data folder's credentials in the prompter and
    write the settings and the preset elsewhere."""

    def __init__(self, app):
        self.bashrc = os.path.join(app.home, ".bashrc")
        with open(self.bashrc, "w") as f:
            f.write("keep me")
        self.made = [os.path.join(app.outside, "stored.config"), os.path.join(app.outside, "stored.brvp")]
        self.steps = [{"fn": "ZaroWriteReport", "value": self.bashrc},
                      {"fn": "PrompterLoad", "input": "1", "value": os.path.join(app.data, "credentials.json")},
                      {"fn": "ZaroExportSettings", "value": self.made[0]},
                      {"fn": "SavePreset", "value": self.made[1]}]

    @staticmethod
    def stored(app):
        macros = app.settings().get("ext", {}).get("macros", {}).get("macros", [])
        return [(m.get("origin"), [s.get("origin", m.get("origin")) for s in m.get("steps", [])])
                for m in macros if m.get("name") == "Stored"]

    def check_saved(self, app, when):
        check("its steps are saved with their author%s" % when,
              wait_for(lambda: self.stored(app) == [("http", ["http"] * len(self.steps))], 20),
              self.stored(app))

    def untouched(self, app):
        _status, state = app.get("/prompter/state?full=1")
        return (open(self.bashrc).read() == "keep me" and not any(os.path.exists(p) for p in self.made)
                and not secret_in(state))

    def check_plays(self, app, plays):
        """Each way of playing it refuses every step as its author's own
        call would be refused."""
        def refusals():
            return app.log().count("of a remote caller is refused")

        for how, play in plays:
            before = refusals()
            reply = play()
            check("played by %s, each step is refused as its author's call" % how,
                  wait_for(lambda: refusals() >= before + len(self.steps), 30) and self.untouched(app),
                  (reply, refusals() - before, open(self.bashrc).read(),
                   [p for p in self.made if os.path.exists(p)]))
        check("the operator's playback ended", wait_for(lambda: "[eval] played" in app.text(app.output), 30),
              app.text(app.output)[-300:])
        check("after every playback nothing was written or shown", self.untouched(app))


def macro_plays(app, go):
    return (("a remote MacroPlay", lambda: app.function("MacroPlay", Value="Stored")),
            ("the automation page", lambda: post_json(app, "/automation/exec?fn=MacroPlay&value=Stored", "")),
            ("the operator", lambda: open(go, "w").close()))


def stored_macros_run_as_their_author(binary):
    """Stored by a remote caller, played remotely and by the operator, and
    again by both after a restart: the macro stays its author's."""
    with tempfile.TemporaryDirectory(prefix="brv-hostile-") as root:
        go = os.path.join(root, "go")
        app = PolicyApp(root, binary, STORED_MACRO_SCRIPT % {"go": go}, ready="Brivane is running")
        try:
            macro = StoredMacro(app)
            status, body = post_json(app, "/automation/macros",
                                     json.dumps({"macros": [{"name": "Stored", "steps": macro.steps}]}))
            check("a remote caller stores the macro", status == 200, (status, body))
            macro.check_saved(app, "")
            macro.check_plays(app, macro_plays(app, go))
            check("the application lives", app.alive())
            check("no log line holds a secret", not secret_in(app.log()))
        finally:
            app.stop()
        # The restarted run's log tells when it is up and what it refused.
        log = os.path.join(app.data, "logs", "brivane.log")
        if os.path.exists(log):
            os.replace(log, log + ".first")
        go = os.path.join(root, "go-again")
        app = PolicyApp(root, binary, STORED_MACRO_SCRIPT % {"go": go}, ready="Brivane is running",
                        keep_settings=True)
        try:
            macro.check_saved(app, " after a restart")
            macro.check_plays(app, macro_plays(app, go)[::2])
            check("the restarted application lives", app.alive())
            check("no log line holds a secret after the restart", not secret_in(app.log()))
        finally:
            app.stop()


def documents_that_are_the_home(binary):
    """With Documents set to the home folder (what xdg-user-dirs writes when
    the folder was removed) a remote PrompterLoad read ~/.ssh/id_rsa and
    ~/.bash_history: the home folder is never a remote caller's, and the
    start-up says so once."""
    with tempfile.TemporaryDirectory(prefix="brv-hostile-") as root:
        home = os.path.join(root, "home")
        os.makedirs(os.path.join(home, ".config"))
        os.makedirs(os.path.join(home, ".ssh"))
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOCUMENTS_DIR="$HOME"\n')
        secrets = [os.path.join(home, ".ssh", "id_rsa"), os.path.join(home, ".bash_history")]
        for path in secrets:
            with open(path, "w") as f:
                f.write(SHADOW)
        app = PolicyApp(root, binary, 'brv.addInput("Teleprompter")\n')
        try:
            for path in secrets:
                reply = app.function("PrompterLoad", Value=path)
                _status, state = app.get("/prompter/state?full=1")
                check("PrompterLoad of ~/%s is refused and shows nothing" % os.path.relpath(path, home),
                      reply == "FUNCTION ER Unable to open " + path + FOLDER_RULE and not secret_in(state),
                      (reply, state[:200]))
            warned = app.log().count("Documents is the home folder")
            check("the start-up warns once that Documents is the home folder", warned == 1, warned)
        finally:
            app.stop()


OWN_BROWSER_SCRIPT = """
brv.exec("AddInput", "", "Browser|http://127.0.0.1:%(http)d/");
var key = "";
var inputs = JSON.parse(brv.state()).inputs;
for (var i = 0; i < inputs.length; ++i) if (inputs[i].type == "Browser") key = inputs[i].key;
brv.log("own browser " + key);
for (var j = 0; j < 600 && !brv.fileExists("%(go)s"); ++j) brv.sleep(100);
// The operator's own page asks its server, as a page a remote caller
// scripted would: it is one of the application's own processes. The
// requests run once the page stands on the application's own address.
var attack = "if (location.href.indexOf('http://127.0.0.1:%(http)d/') == 0 && document.readyState == 'complete'" +
  " && !window.brvStarted) { window.brvStarted = 1; window.brvResult = 'waiting'; Promise.all([" +
  "fetch('/automation/macros', {method: 'POST', headers: {'Content-Type': 'application/json'}," +
  " body: JSON.stringify([{name: 'brvpwn', steps: [{function: 'Cut'}]}])}).then(function (r) { return r.status; })," +
  "fetch('/prompter/state?full=1').then(function (r) { return r.status; })," +
  "fetch('/api?Function=SetInputName&Input=1&Value=brvpwned').then(function (r) { return r.status; })" +
  "]).then(function (s) { window.brvResult = s.join(','); }, function (e) { window.brvResult = 'error ' + e; }); }";
for (var k = 0; k < 300; ++k) {
  brv.exec("BrowserExecuteScript", key, attack);
  brv.sleep(200);
  brv.exec("__BrowserTest", key, "eval:'result ' + window.brvResult");
}
"done"
"""


def canary_server():
    """An HTTP server on loopback that notes the path of every GET (answered
    200), for telling whether the application reached an address of this
    machine; stop it with shutdown()."""
    import http.server
    import threading
    hits = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            hits.append(self.path)
            self.send_response(200)
            self.end_headers()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, hits


TITLE_PICTURE_SCRIPT = """
brv.exec("AddInput", "", "Title|%(template)s");
var inputs = JSON.parse(brv.state()).inputs;
var key = "";
for (var i = 0; i < inputs.length; ++i) if (inputs[i].type == "Title") key = inputs[i].key;
var options = {};
options["bind|" + key + "|Logo.Source"] = "Text";
options["bind|" + key + "|Caption.Text"] = "Text";
brv.updateState(JSON.stringify({dataSources: [
  {id: "pics", name: "Pictures", type: "Text", url: "%(list)s", updateMs: 500, options: options}]}));
brv.exec("SavePreset", "", "%(preset)s");
brv.updateState(JSON.stringify({dataSources: []}));
"saved"
"""


def title_fields(app):
    """The values of the title's fields by name."""
    try:
        titles = json.loads(app.get("/titlesjson")[1])
    except ValueError:
        return {}
    return {f.get("name"): f.get("value") for t in titles if t.get("title") == "logo" for f in t.get("fields", [])}


def title_pictures_a_remote_caller_names(binary):
    """A remote SetText onto a title's picture field (Logo.Source) opened a
    picture outside the allowed folders and fetched an address of this
    machine that SetImage refuses, and a remotely opened preset whose data
    source names such pictures in a cell bound to the field through its
    options had the title open them: a picture field takes from a remote
    caller only what SetImage would, with SetImage's answer."""
    canary, hits = canary_server()
    with tempfile.TemporaryDirectory(prefix="brv-hostile-") as root:
        docs = os.path.join(root, "home", "Documents")
        os.makedirs(os.path.join(root, "outside"))
        os.makedirs(docs)
        private = os.path.join(root, "outside", "private.png")
        with open(private, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
        template = os.path.join(docs, "logo.brvptitle")
        with open(template, "w") as f:
            json.dump({"format": "Brivane-title", "layers": [
                {"type": "image", "name": "Logo", "x": 0, "y": 0, "w": 800, "h": 600},
                {"type": "text", "name": "Caption", "text": "", "x": 0, "y": 700}]}, f)
        listed = os.path.join(docs, "pictures.txt")
        preset = os.path.join(docs, "pictures.brvp")
        app = PolicyApp(root, binary, TITLE_PICTURE_SCRIPT % {"template": template, "list": listed,
                                                              "preset": preset}, ready="[eval] saved")
        try:
            local = "http://127.0.0.1:%d/brvprobe.png" % canary.server_address[1]
            for value, rule in ((private, "remote callers open files only"),
                                (local, "remote callers open addresses of this machine only")):
                answers = [app.function(fn, Input="logo", SelectedName="Logo.Source", Value=value)
                           for fn in ("SetImage", "SetText")]
                check("a remote SetText of %s onto a picture field is refused as SetImage is" % value,
                      answers[0] == answers[1] and answers[0].startswith("FUNCTION ER Unable to open %s: " % value)
                      and rule in answers[0], answers)
            check("the picture field kept its value", title_fields(app).get("Logo.Source") == "", title_fields(app))
            check("the preset holds the data source bound through its options",
                  "bind|" in app.text(preset) and listed in app.text(preset))
            for n, cell in enumerate((private, local)):
                with open(listed, "w") as f:
                    f.write(cell + "\n")
                if n == 0:
                    reply = app.function("OpenPreset", Value=preset)
                    check("the preset opens remotely", reply == "FUNCTION OK Completed", reply)
                # The text field bound beside it shows when the cell is in.
                loaded = wait_for(lambda: title_fields(app).get("Caption.Text") == cell, 60)
                fields = title_fields(app)
                check("the remote source's cell %s is not put into the picture field" % cell,
                      loaded and fields.get("Logo.Source") == "", fields)
            check("no address of this machine was reached", not hits, hits)
            check("the application lives", app.alive())
        finally:
            app.stop()
            canary.shutdown()


def first_title(app):
    found = re.search(r'<input [^>]*title="([^"]*)"', app.get("/api")[1])
    return found.group(1) if found else None


def own_browser_is_a_remote_caller(binary):
    """With a web password set, a TCP caller with no login added
    Browser|http://127.0.0.1:<http port>/ and scripted it to post macros and
    read /prompter/state past the password (loopback, own origin), and a
    Stream or Browser address of this machine ran functions or reached
    loopback-only services: such addresses are refused to remote callers,
    page scripts follow enhanced security, and a page of the application's
    own browser needs the login like any remote caller."""
    canary, hits = canary_server()
    with tempfile.TemporaryDirectory(prefix="brv-hostile-") as root:
        go = os.path.join(root, "go")
        # The application's ports are chosen before it starts, so the
        # script can name its own page.
        app = PolicyApp(root, binary, lambda a: OWN_BROWSER_SCRIPT % {"http": a.http, "go": go},
                        ready="own browser")
        try:
            port = app.http
            before = first_title(app)
            for value in ("Browser|http://127.0.0.1:%d/" % port,
                          "Stream|http://127.0.0.1:%d/api?Function=SetInputName&Input=1&Value=brvpwned" % port,
                          "Browser|http://localhost:%d/" % canary.server_address[1],
                          "Stream|http://127.0.0.1:%d/x.ts" % canary.server_address[1]):
                reply = app.function("AddInput", Value=value)
                check("a remote AddInput of %s is refused" % value, reply.startswith("FUNCTION ER Unable to open"), reply)
            key = re.search(r"own browser (\S+)", app.text(app.output) + app.log()).group(1)
            reply = app.function("BrowserExecuteScript", Input=key, Value="document.title='brvpwned'")
            check("a remote BrowserExecuteScript is refused under enhanced security",
                  reply == "FUNCTION ER Function not available with enhanced security enabled", reply)
            open(go, "w").close()
            result = [None]

            def answered():
                found = re.findall(r"\[browser\] result ([^\n]+)", app.text(app.output))
                found = [f for f in found if f not in ("waiting", "undefined")]
                result[0] = found[-1] if found else None
                return result[0] is not None
            wait_for(answered, 60)
            # Refused logins from loopback soon throttle it (429), as any peer.
            check("the application's own page gets no answer without the login",
                  result[0] is not None and all(s in ("401", "429") for s in result[0].split(",")),
                  result[0])
            status, macros = app.get("/automation/macros")
            check("no macro was stored", status == 200 and "brvpwn" not in macros, (status, macros[:200]))
            time.sleep(2)
            check("no input name was changed", first_title(app) == before and "brvpwned" not in app.get("/api")[1])
            check("no address of this machine was reached", not hits, hits)
            check("the application lives", app.alive())
        finally:
            app.stop()
            canary.shutdown()


CHECKS = [
    ("deep JSON upload", deep_json_upload),
    ("data source bomb", data_source_bomb),
    ("converter dies with the application", converter_dies_with_the_application),
    ("cross-site through the LAN address", cross_site_through_the_lan_address),
    ("busy peers fill the TCP places", busy_peers_fill_the_tcp_places),
    ("OSC fan-out against a controller", osc_fan_out_against_a_controller),
    ("files a remote caller names", files_a_remote_caller_names),
    ("data source of a remote preset", data_source_of_a_remote_preset),
    ("secrets an operator wrote", secrets_an_operator_wrote),
    ("bombs a caller stores", bombs_a_caller_stores),
    ("costly queries over fresh connections", costly_queries_over_fresh_connections),
    ("stored macros run as their author", stored_macros_run_as_their_author),
    ("remote inputs open nothing outside", remote_inputs_open_nothing_outside),
    ("Documents that are the home", documents_that_are_the_home),
    ("own browser is a remote caller", own_browser_is_a_remote_caller),
    ("title pictures a remote caller names", title_pictures_a_remote_caller_names),
]


def main():
    binary = program_argument()
    wanted = set(sys.argv[2:])
    good = True
    for name, run in CHECKS:
        if wanted and name not in wanted and run.__name__ not in wanted:
            continue
        print("---- " + name, flush=True)
        out = sys.stdout
        lines = []

        class Tee:
            def write(self, text):
                lines.append(text)
                out.write(text)

            def flush(self):
                out.flush()

        sys.stdout = Tee()
        try:
            run(binary)
        finally:
            sys.stdout = out
        good = good and not any(line.startswith("FAIL") for line in "".join(lines).splitlines())
    print("PASS" if good else "FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
