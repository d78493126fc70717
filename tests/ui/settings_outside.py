#!/usr/bin/env python3
"""The Settings window from outside: the running application under Xvfb,
driven by settings_outside.js, with the ports, the settings file, the output
picture and the exported file checked from here between its steps.

    tests/ui/settings_outside.py build/brivane
"""
import hashlib
import json
import os
import socket
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_run  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, stop_tree, wait_or_stop  # noqa: E402


def tcp_lines(port, command):
    """The lines the TCP API answers (its greeting first) up to a line that
    starts with the command, or None when the port refuses."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(command + b"\r\n")
            data = b""
            while not any(l.startswith(command) for l in data.split(b"\r\n")[:-1]):
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
            return [l.decode(errors="replace") for l in data.split(b"\r\n")]
    except OSError:
        return None


def settings_file(data):
    with open(os.path.join(data, "settings.json"), "rb") as f:
        return f.read()


def wait_until(check, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if check():
            return True
        time.sleep(0.1)
    return check()


def picture_size(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height", "-of", "csv=p=0", path],
                         stdout=subprocess.PIPE, text=True).stdout.strip()
    return out


def main() -> int:
    binary = program_argument()
    here = os.path.dirname(os.path.abspath(__file__))
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as data:
        p1, p2, p3, p4 = (free_port() for _ in range(4))
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": p1, "port": p2}}), f)
        with open(os.path.join(data, "one_shortcut.json"), "w") as f:
            json.dump({"shortcuts": [{"id": "x1", "key": "F9", "fn": "Cut"}]}, f)
        with open(os.path.join(here, "settings_outside.js")) as f:
            script = (f.read().replace("%DIR%", data).replace("%P1%", str(p1))
                      .replace("%P3%", str(p3)).replace("%P4%", str(p4)))
        path = os.path.join(data, "settings_outside.js")
        with open(path, "w") as f:
            f.write(script)

        app = app_run.start_app(binary, data, path, os.path.join(data, "end.png"))
        lines = []
        deadline = time.time() + 240

        def wait_step(n):
            while time.time() < deadline:
                line = app.stdout.readline()
                if not line:
                    return False
                line = line.rstrip("\n")
                if line.startswith("["):
                    print(line)
                    lines.append(line)
                if line == "[log] step %d" % n:
                    return True
            return False

        def go(n):
            open(os.path.join(data, "go%d" % n), "w").close()

        try:
            check(wait_step(1), "step 1 reached")
            check(wait_until(lambda: any(l.startswith("XML") for l in tcp_lines(p3, b"XML") or []),
                             10), "the TCP API answers XML on the new port")
            check(tcp_lines(p1, b"XML") is None, "the old port refuses")
            check(wait_until(lambda: json.loads(settings_file(data))["web"]["tcpPort"] == p3, 5),
                  "settings.json holds the new port within 5 s")
            go(1)

            check(wait_step(2), "step 2 reached")
            windows = [l for l in lines if l.startswith("[log] windows ")]
            check(bool(windows) and windows[-1][len("[log] windows "):].split("|").count("Settings")
                  == 1, "one Settings window for an id and a title")
            before = hashlib.sha256(settings_file(data)).hexdigest()
            go(2)

            check(wait_step(3), "step 3 reached")
            time.sleep(3)
            check(hashlib.sha256(settings_file(data)).hexdigest() == before,
                  "Cancel leaves settings.json as it was")
            go(3)

            check(wait_step(4), "step 4 reached")
            check(picture_size(os.path.join(data, "output.png")) == "1280,720",
                  "the output picture is 1280x720")
            go(4)

            check(wait_step(5), "step 5 reached")
            exported = os.path.join(data, "s.json")
            check(os.path.exists(exported), "the export was written")
            if os.path.exists(exported):
                check(stat.S_IMODE(os.stat(exported).st_mode) == 0o600, "the export is mode 0600")
                with open(exported, "rb") as f:
                    check(b"pw-secret-1" not in f.read(), "the export holds no password")
            shortcut_lines = [l for l in lines if l.startswith("[log] shortcuts ")]
            counts = shortcut_lines[-1].split()[2:] if shortcut_lines else []
            check(len(counts) == 2 and counts[0] == counts[1],
                  "an import cancelled leaves the shortcuts")
            go(5)

            check(wait_step(6), "step 6 reached")
            check("[log] output settings has Audio Channels true" in lines,
                  "outputSettings:0 opens the Output Settings dialog")
            check("[log] windows unchanged true" in lines, "outputSettings9 opens no window")
        finally:
            # The script ends the run with its closing snapshot; one that
            # does not is ended by its process id.
            wait_or_stop(app, 60, stop_tree)

    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
