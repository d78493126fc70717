#!/usr/bin/env python3
"""Checks zAro settings files from outside the running application, over
the TCP API (a remote caller), with the web password "sekret-4" kept in the
credential store of the data folder:

1. ZaroExportSettings writes a well-formed file (xmllint), whose
   WebServerPort is the application's HTTP port (xmlstarlet), mode 600.
2. ZaroImportSettings of that file with another frame rate, a password and
   LAN-only off changes only the frame rate: the control settings stay, an
   export afterwards differs from the first one in the FrameRate line
   alone, and ZaroWriteReport lists the notes.
3. No file of the data folder and no log line holds either password.
4. Refusals: a relative path, a FIFO, a folder, a 17 MB file, a billion
   laughs, 10,000-deep nesting and a cut-off file are refused and change
   nothing; an export through a symbolic link is refused; an export where
   no file can be made fails with its message and leaves the target.

    python3 tests/interop/zaro/zaro_settings_outside.py build/brivane

The application is stopped by its process id."""
import json
import os
import re
import signal
import socket
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
from outside_kit import check as report_check, free_port, own_ports, program_argument, wait_for, wait_running  # noqa: E402

FAILURES = []


def check(name, ok, detail=""):
    if not report_check(name, ok, detail):
        FAILURES.append(name)


class App:
    """The application under xvfb-run, with its TCP API."""

    def __init__(self, folder, settings, credentials):
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.port = free_port()
        self.http = free_port()
        settings.setdefault("web", {}).update({"tcpPort": self.port, "port": self.http})
        with open(os.path.join(self.data, "settings.json"), "w") as f:
            json.dump(own_ports(settings), f)
        secrets = os.path.join(self.data, "credentials.json")
        with open(secrets, "w") as f:
            json.dump(credentials, f)
        os.chmod(secrets, 0o600)
        inner = 'echo "display $DISPLAY $XAUTHORITY $$"; exec "$0" "$@"'
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner,
               program_argument(),
               "--user-data", self.data]
        # BRV_TEST keeps secrets in the data folder's file, never a keyring.
        # The test's folder is HOME: a remote caller's files lie in its Documents.
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_TEST="1", HOME=folder,
                   XDG_CONFIG_HOME=os.path.join(folder, ".config"))
        self.output = os.path.join(folder, "app.out")
        self.errors = os.path.join(folder, "app.err")
        with open(self.output, "w") as out, open(self.errors, "w") as err:
            self.proc = subprocess.Popen(cmd, env=env, cwd=folder, stdout=out, stderr=err,
                                         start_new_session=True)
        if not wait_for(lambda: open(self.output).readline().endswith("\n"), 60):
            raise SystemExit("xvfb-run did not start")
        first = open(self.output).readline().split()
        self.pid = int(first[3])
        log = os.path.join(self.data, "logs", "brivane.log")
        if not wait_running(self.proc, log, 120):
            raise SystemExit("the application did not start")
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=120)
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace").strip()

    def call(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()

    def stop(self):
        try:
            self.call("QUIT")
        except (OSError, SystemExit):
            pass
        os.kill(self.pid, signal.SIGTERM)
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.kill(self.pid, signal.SIGKILL)
            self.proc.wait(timeout=20)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def setting_value(text, name):
    m = re.search(r'<setting name="%s" serializeAs="String">\s*(<value\s*/>|<value>([\s\S]*?)</value>)' % name, text)
    return (m.group(2) or "") if m else None


def replace_value(text, name, value):
    pattern = r'(<setting name="%s" serializeAs="String">\s*)(<value\s*/>|<value>[\s\S]*?</value>)' % name
    return re.sub(pattern, lambda m: m.group(1) + ("<value>%s</value>" % value if value else "<value />"),
                  text, count=1)


def saved_settings(app):
    try:
        return json.loads(read(os.path.join(app.data, "settings.json")))
    except (OSError, ValueError):
        return {}


def main():
    program_argument()  # a wrong argument stops the check before it starts anything
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "Documents", "Brivane")
        os.makedirs(out)
        app = App(folder, {"display": {"frameRate": "PAL 50p"}}, {"web.password": "sekret-4"})
        try:
            run(app, folder, out)
        finally:
            app.stop()
        leaks = []
        for root, _dirs, files in os.walk(app.data):
            for name in files:
                path = os.path.join(root, name)
                if name == "credentials.json" or stat.S_ISFIFO(os.lstat(path).st_mode):
                    continue
                data = read(path, "rb")
                for secret in (b"sekret-4", b"fixture-pw-9"):
                    if secret in data:
                        leaks.append("%s in %s" % (secret.decode(), os.path.relpath(path, folder)))
        for path in (app.output, app.errors):
            for secret in (b"sekret-4", b"fixture-pw-9"):
                if secret in read(path, "rb"):
                    leaks.append("%s in %s" % (secret.decode(), os.path.basename(path)))
        check("no settings file, preset or log line holds a password", not leaks, leaks)
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


def run(app, folder, out):
    x = os.path.join(out, "x.config")
    answer = app.call("FUNCTION ZaroExportSettings Value=%s" % x)
    check("ZaroExportSettings completes", answer == "FUNCTION OK Completed", answer)
    check("the export is well-formed", subprocess.run(["xmllint", "--noout", x]).returncode == 0)
    port = subprocess.run(["xmlstarlet", "sel", "-t", "-v", "//setting[@name='WebServerPort']/value", x],
                          stdout=subprocess.PIPE, text=True).stdout.strip()
    check("WebServerPort is the HTTP port", port == str(app.http), port)
    check("the export is mode 600", stat.S_IMODE(os.stat(x).st_mode) == 0o600, oct(os.stat(x).st_mode))
    exported = read(x, "rb").decode("utf-8")
    check("the export holds no password", setting_value(exported, "WebServerPassword") == ""
          and "sekret-4" not in exported, setting_value(exported, "WebServerPassword"))

    # The same file with another frame rate, a password and LAN-only off.
    ticks = setting_value(exported, "FrameRate")
    other = "400000" if ticks != "400000" else "333667"
    fixture = replace_value(exported, "FrameRate", other)
    fixture = replace_value(fixture, "WebServerPassword", "fixture-pw-9")
    fixture = replace_value(fixture, "WebServerLANOnly", "False")
    fixture_path = os.path.join(out, "fixture.config")
    with open(fixture_path, "wb") as f:
        f.write(fixture.encode("utf-8"))
    answer = app.call("FUNCTION ZaroImportSettings Value=%s" % fixture_path)
    check("ZaroImportSettings completes", answer == "FUNCTION OK Completed", answer)
    wanted = "PAL 25p" if other == "400000" else "NTSC 29.97p"
    check("the imported frame rate is saved",
          wait_for(lambda: saved_settings(app).get("display", {}).get("frameRate") == wanted, 120),
          saved_settings(app).get("display"))
    web = saved_settings(app).get("web", {})
    check("the control settings stay", web.get("lanOnly", True) is True and web.get("port") == app.http
          and web.get("tcpPort") == app.port, web)
    y = os.path.join(out, "y.config")
    answer = app.call("FUNCTION ZaroExportSettings Value=%s" % y)
    check("the second export completes", answer == "FUNCTION OK Completed", answer)
    before, after = read(x, "rb").split(b"\n"), read(y, "rb").split(b"\n")
    differing = [i for i in range(min(len(before), len(after))) if before[i] != after[i]]
    check("only the FrameRate value differs", len(before) == len(after) and len(differing) == 1
          and before[differing[0] - 1].strip() == b'<setting name="FrameRate" serializeAs="String">',
          [after[i] for i in differing][:5])
    diff = subprocess.run(["diff", x, y], stdout=subprocess.PIPE, text=True).stdout
    check("diff shows one hunk", len([l for l in diff.splitlines() if l[:1].isdigit()]) == 1, diff[:300])

    r = os.path.join(out, "r.json")
    answer = app.call("FUNCTION ZaroWriteReport Value=%s" % r)
    check("ZaroWriteReport completes", answer == "FUNCTION OK Completed", answer)
    notes = json.loads(read(r)).get("notes", []) if os.path.exists(r) else []
    check("the report lists the notes", len(notes) >= 2 and "zAro settings have a Brivane equivalent" in notes[0]
          and any("remote caller" in n for n in notes), notes)

    refusals(app, folder, out, exported, wanted)


def refusals(app, folder, out, exported, wanted):
    def unchanged():
        return saved_settings(app).get("display", {}).get("frameRate") == wanted

    # A relative name that exists in the application's folder is not read.
    relative = replace_value(exported, "OutputSize", "640x360")
    with open(os.path.join(folder, "rel.config"), "w") as f:
        f.write(relative)
    answer = app.call("FUNCTION ZaroImportSettings Value=rel.config")
    check("a relative path is refused", answer.startswith("FUNCTION ER Unable to open"), answer)
    fifo = os.path.join(out, "fifo.config")
    os.mkfifo(fifo)
    answer = app.call("FUNCTION ZaroImportSettings Value=%s" % fifo)
    check("a FIFO is refused", answer.startswith("FUNCTION ER Unable to open"), answer)
    os.makedirs(os.path.join(out, "dir.config"))
    answer = app.call("FUNCTION ZaroImportSettings Value=%s" % os.path.join(out, "dir.config"))
    check("a folder is refused", answer.startswith("FUNCTION ER Unable to open"), answer)
    big = os.path.join(out, "big.config")
    with open(big, "wb") as f:
        f.write(relative.encode() + b" " * (17 * 1024 * 1024))
    answer = app.call("FUNCTION ZaroImportSettings Value=%s" % big)
    check("a 17 MB file is refused", answer.startswith("FUNCTION ER Unable to open"), answer)

    head = relative.split("<zAro.My.MySettings>")[0]
    laughs = ('<?xml version="1.0"?>\r\n<!DOCTYPE lolz [<!ENTITY lol "lol">' +
              "".join('<!ENTITY lol%d "%s">' % (i, ("&lol%s;" % (i - 1 if i > 1 else "")) * 10) for i in range(1, 10)) +
              "]>\r\n" + relative[len('<?xml version="1.0" encoding="utf-8"?>'):])
    deep = relative.replace("</zAro.My.MySettings>", "<a>" * 10000 + "</a>" * 10000 + "</zAro.My.MySettings>")
    cut = relative[:len(relative) // 2]
    for name, text in (("billion laughs", laughs), ("10,000-deep nesting", deep), ("a cut-off file", cut)):
        path = os.path.join(out, "bad.config")
        with open(path, "w") as f:
            f.write(text)
        answer = app.call("FUNCTION ZaroImportSettings Value=%s" % path)
        app.call("FUNCTION ZaroWriteReport Value=%s" % os.path.join(out, "bad.json"))
        notes = json.loads(read(os.path.join(out, "bad.json"))).get("notes", [])
        check("%s is refused with one note" % name, answer.startswith("FUNCTION ER") and len(notes) == 1,
              (answer, notes, head[:0]))
    check("the refused files changed no setting", unchanged() and
          saved_settings(app).get("display", {}).get("outputSize", "1920x1080") != "640x360",
          saved_settings(app).get("display"))

    target = os.path.join(out, "target.config")
    with open(target, "w") as f:
        f.write("target")
    os.symlink(target, os.path.join(out, "link.config"))
    answer = app.call("FUNCTION ZaroExportSettings Value=%s" % os.path.join(out, "link.config"))
    check("an export through a link is refused", answer.startswith("FUNCTION ER Unable to save"), answer)
    check("the link's target is untouched", read(target) == "target")

    locked = os.path.join(out, "locked")
    os.makedirs(locked)
    kept = os.path.join(locked, "kept.config")
    with open(kept, "w") as f:
        f.write("kept")
    os.chmod(locked, 0o500)
    # Root writes into any folder: there the export goes where no file can be made.
    place = kept if not os.access(locked, os.W_OK) else "/proc/brivane-zaro.config"
    answer = app.call("FUNCTION ZaroExportSettings Value=%s" % place)
    check("an export into a read-only folder fails", answer == "FUNCTION ER Unable to save %s" % place, answer)
    os.chmod(locked, 0o700)
    check("its target is untouched", read(kept) == "kept" and not os.path.exists("/proc/brivane-zaro.config"))


if __name__ == "__main__":
    sys.exit(main())
