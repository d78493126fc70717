#!/usr/bin/env python3
"""Checks SendKeys from outside: keystrokes typed into another program.

An Xvfb of this script's own runs the application (preset: two Colour
inputs, 1 on program) and `brv-probe-window --title "Key Probe" --keys
keys.txt`, which writes the keysym name of every key pressed in it. xdotool
gives the probe window the focus; then a TCP Cut to input 2 lets the
harness script go on:

  1. brv.exec("SendKeys", "", "ab{BS}c~"): keys.txt reads
     "a b BackSpace c Return".
  2. brv.exec("SendKeys", "", "{NOPE}") answers "SendKeys: unknown key
     {NOPE}" and types nothing.
  3. TCP FUNCTION SendKeys Value=x is refused under enhanced security
     ("FUNCTION ER Function not available with enhanced security enabled")
     and types nothing.

    python3 tests/control/sendkeys_outside.py build/brivane
"""
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import Tcp, check, free_port, own_ports, own_xvfb, program_argument, wait_for, wait_running  # noqa: E402

SCRIPT = r"""
var r = {};
for (var i = 0; i < 900 && JSON.parse(brv.state()).active !== "in-2"; ++i) brv.sleep(100);
r.typed = brv.exec("SendKeys", "", "ab{BS}c~");
brv.sleep(1000);
r.nope = brv.exec("SendKeys", "", "{NOPE}");
JSON.stringify(r);
"""


def stop(proc):
    if proc and proc.poll() is None:
        proc.terminate()  # by its process id
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(5)



def main():
    binary = program_argument()
    probe_binary = os.path.join(os.path.dirname(binary), "brv-probe-window")
    good = True
    with tempfile.TemporaryDirectory() as folder:
        xvfb, display = own_xvfb()
        app = probe = None
        try:
            data = os.path.join(folder, "data")
            os.makedirs(data)
            tcp_port = free_port()
            with open(os.path.join(data, "settings.json"), "w") as f:
                json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": free_port()}}), f)
            preset = os.path.join(folder, "keys.brvp")
            with open(preset, "w") as f:
                json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {
                    "active": "in-1", "preview": "in-2", "inputs": [
                        {"key": "in-1", "number": 1, "title": "Red", "type": "Colour",
                         "source": {"colour": "#FF0000"}},
                        {"key": "in-2", "number": 2, "title": "Blue", "type": "Colour",
                         "source": {"colour": "#0000FF"}}]}}, f)
            script = os.path.join(folder, "keys.js")
            with open(script, "w") as f:
                f.write(SCRIPT)
            out_path = os.path.join(folder, "app.txt")
            out = open(out_path, "w")
            env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display)
            app = subprocess.Popen([binary, "--user-data", data, "--eval", script, preset], env=env, cwd=folder,
                                   stdout=out, stderr=subprocess.STDOUT)
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 90):
                raise SystemExit("the application did not start:\n" + open(out_path).read()[-3000:])
            tcp = Tcp(tcp_port)
            wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[2]/@title") == "XMLTEXT OK Blue", 30)

            keys = os.path.join(folder, "keys.txt")
            open(keys, "w").close()
            probe = subprocess.Popen([probe_binary, "--title", "Key Probe", "--geometry", "300x200+100+100",
                                      "--keys", keys], env=env, stdout=subprocess.DEVNULL)
            subprocess.run(["xdotool", "search", "--sync", "--name", "Key Probe", "windowfocus", "--sync"],
                           env=env, check=True, timeout=60)

            def typed():
                with open(keys) as f:
                    return f.read().split()

            # 1 and 2: the harness types once the program shows input 2.
            reply = tcp.ask("FUNCTION Cut Input=2")
            good &= check("Cut Input=2", reply == "FUNCTION OK Completed", reply)
            result = None

            def answered():
                nonlocal result
                for line in open(out_path).read().splitlines():
                    if line.startswith("[eval] "):
                        result = json.loads(line[len("[eval] "):])
                return result is not None

            wait_for(answered, 60)
            good &= check("harness script answered", result is not None, result)
            wait_for(lambda: len(typed()) >= 5, 10)
            good &= check("ab{BS}c~ typed", result and result["typed"] == ""
                          and typed() == ["a", "b", "BackSpace", "c", "Return"], (result, typed()))
            good &= check("{NOPE} refused", result and result["nope"] == "SendKeys: unknown key {NOPE}", result)

            # 3. Remote callers are refused.
            reply = tcp.ask("FUNCTION SendKeys Value=x")
            time.sleep(0.5)
            good &= check("SendKeys over TCP refused",
                          reply == "FUNCTION ER Function not available with enhanced security enabled"
                          and typed() == ["a", "b", "BackSpace", "c", "Return"], (reply, typed()))
            text = open(log).read()
            good &= check("use logged without its text", "SendKeys: 5 keystrokes from a local caller" in text
                          and "ab{BS}" not in text, "brivane.log")
        finally:
            stop(probe)
            stop(app)
            stop(xvfb)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
