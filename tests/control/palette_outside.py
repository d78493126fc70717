#!/usr/bin/env python3
"""Checks the command palette and the remote module from outside.

Starts its own Xvfb and runs Brivane with a data folder of its own, a free
TCP port and a preset of three Colour inputs, 1 on program:
1. The harness types "cut 3" into the palette (__PaletteType); __PaletteQuery
   answers "cut 3 | Cut"; __PaletteKey Enter runs it: TCP TALLY shows input
   3 on program and the settings' "palette" blob records "Cut 3" first.
2. xdotool presses Ctrl+K on the main window: the harness lists the window
   "Command Palette".
3. TCP FUNCTION __RemoteClick is refused as an unknown function.

    python3 tests/control/palette_outside.py build/brivane
"""
import json
import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import Tcp, check, free_port, own_ports, program_argument, wait_for, wait_running  # noqa: E402

SCRIPT = r"""
function waitFile(p) {
  var end = Date.now() + 600000;
  while (!brv.fileExists(p) && Date.now() < end) brv.sleep(100);
}
function waitFor(f, ms) {
  var end = Date.now() + ms;
  while (!f() && Date.now() < end) brv.sleep(100);
  return f();
}
waitFile(%(go)s);
var typed = brv.exec("__PaletteType", "", "cut 3");
var query = brv.exec("__PaletteQuery");
var enter = brv.exec("__PaletteKey", "", "Enter");
var recent = "";
waitFor(function() {
  var ext = JSON.parse(brv.settings()).ext || {};
  var list = (ext.palette || {}).recent || [];
  recent = list.length ? list[0].label : "";
  return recent !== "";
}, 60000);
brv.log("PALETTE " + JSON.stringify({typed: typed, query: query, enter: enter, recent: recent,
                                     after: brv.exec("__PaletteQuery")}));
waitFile(%(keys)s);
var seen = waitFor(function() { return brv.windows().split("|").indexOf("Command Palette") >= 0; }, 120000);
brv.log("SHORTCUT " + JSON.stringify({seen: seen, windows: brv.windows()}));
waitFile(%(done)s);
// The switching changed the production: quitting asks to save it.
brv.answerModal("Discard changes", 3500);
brv.requestQuit("quit");
"done"
"""


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        display += chunk
    os.close(read)
    return xvfb, ":" + display.decode().strip()


def logged(lines, tag):
    for line in lines:
        if line.startswith("[log] " + tag + " "):
            return json.loads(line[len("[log] " + tag + " "):])
    return None


def main():
    binary = program_argument()
    good = True
    xvfb, display = start_xvfb()
    app = None
    with tempfile.TemporaryDirectory() as home:
        try:
            data = os.path.join(home, "data")
            os.makedirs(data)
            tcp_port = free_port()
            with open(os.path.join(data, "settings.json"), "w") as f:
                json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": free_port()}}), f)
            preset = os.path.join(home, "palette.brvp")
            inputs = [{"key": "in-c%d" % n, "number": n, "title": "C%d" % n, "type": "Colour",
                       "source": {"colour": "#%02X4040" % (n * 60)}} for n in (1, 2, 3)]
            with open(preset, "w") as f:
                json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {
                    "active": "in-c1", "preview": "in-c2", "inputs": inputs}}, f)
            flags = {k: os.path.join(home, k) for k in ("go", "keys", "done")}
            script = os.path.join(home, "palette.js")
            with open(script, "w") as f:
                f.write(SCRIPT % {k: json.dumps(v) for k, v in flags.items()})
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home, BRV_AUDIO_BACKEND="null")
            app = subprocess.Popen([binary, "--user-data", data, "--eval", script, preset], env=env, cwd=home,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
            lines = []
            threading.Thread(target=lambda: [lines.append(l.rstrip("\n")) for l in app.stdout],
                             daemon=True).start()
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 180):
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)
            wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[3]/@title") == "XMLTEXT OK C3", 120)
            wait_for(lambda: tcp.program() == 1, 60)
            good &= check("input 1 on program at start", tcp.program() == 1, tcp.ask("TALLY"))

            # ---- 1. typing and running through the harness -----------------
            open(flags["go"], "w").close()
            wait_for(lambda: logged(lines, "PALETTE") is not None, 240)
            info = logged(lines, "PALETTE") or {}
            good &= check("__PaletteType succeeds", info.get("typed") == "", info)
            good &= check("__PaletteQuery names the call item", info.get("query") == "cut 3 | Cut", info)
            good &= check("__PaletteKey Enter succeeds", info.get("enter") == "", info)
            good &= check("input 3 on program", wait_for(lambda: tcp.program() == 3, 60), tcp.ask("TALLY"))
            good &= check("recent list starts with Cut 3", info.get("recent") == "Cut 3", info)
            good &= check("the palette closed after the run", info.get("after") == "(closed)", info)

            # ---- 2. Ctrl+K on the main window -----------------------------
            keys = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Brivane", "windowfocus", "--sync",
                                   "key", "ctrl+k"], env=env, capture_output=True, text=True, timeout=120)
            good &= check("xdotool pressed Ctrl+K", keys.returncode == 0, keys.stderr[-300:])
            open(flags["keys"], "w").close()
            wait_for(lambda: logged(lines, "SHORTCUT") is not None, 240)
            shortcut = logged(lines, "SHORTCUT") or {}
            good &= check("Ctrl+K opens the Command Palette", shortcut.get("seen") is True, shortcut)

            # ---- 3. hidden functions are unknown to TCP --------------------
            answer = tcp.ask("FUNCTION __RemoteClick Value=Brivane|OK")
            good &= check("__RemoteClick refused over TCP",
                          answer == "FUNCTION ER Function not found: __RemoteClick", answer)
            open(flags["done"], "w").close()
            try:
                app.wait(timeout=120)
            except subprocess.TimeoutExpired:
                good &= check("the application quit", False)
        finally:
            if app and app.poll() is None:
                app.kill()  # by its process id
                app.wait(30)
            xvfb.terminate()  # by its process id
            xvfb.wait(30)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
