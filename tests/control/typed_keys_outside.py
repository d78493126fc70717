#!/usr/bin/env python3
"""Checks from outside that keys a remote caller types into the application's
own window stay that caller's however long the program takes to handle them.

An Xvfb of this script's own runs the application (HOME and data folder of
its own, enhanced security off so that TCP callers may type, F7 bound to
Cut, two Colour inputs). The main window has the focus.

  1. A remote rename writes the first checkpoint (the show the start found).
  2. The operator presses F7 (xdotool): Cut runs, and the next remote rename
     writes a second checkpoint, the operator having acted.
  3. One TCP write types {F7} and imports a rundown of 50,000 rows, which
     holds the GUI thread while the typed key waits in the display's queue;
     Cut runs once it is handled. The next remote rename writes no
     checkpoint: the typed key was the caller's, not the operator's act.
  4. The operator presses F7 again and a remote rename follows: the third
     checkpoint, and no other.

    python3 tests/control/typed_keys_outside.py build/brivane
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import Tcp, check, free_port, own_ports, own_xvfb, program_argument, stop_tree, wait_for, wait_running  # noqa: E402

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
    good = True
    with tempfile.TemporaryDirectory() as folder:
        xvfb, display = own_xvfb()
        app = None
        try:
            home = os.path.join(folder, "home")
            data = os.path.join(folder, "data")
            os.makedirs(home)
            os.makedirs(data)
            tcp_port = free_port()
            with open(os.path.join(data, "settings.json"), "w") as f:
                json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": free_port(), "enhancedSecurity": False},
                           "shortcuts": [{"key": "F7", "fn": "Cut"}]}), f)
            preset = os.path.join(folder, "keys.brvp")
            with open(preset, "w") as f:
                json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {
                    "active": "in-1", "preview": "in-2", "inputs": [
                        {"key": "in-1", "number": 1, "title": "Red", "type": "Colour",
                         "source": {"colour": "#FF0000"}},
                        {"key": "in-2", "number": 2, "title": "Blue", "type": "Colour",
                         "source": {"colour": "#0000FF"}}]}}, f)
            shows = os.path.join(home, "Documents", "Brivane")
            os.makedirs(shows)
            rundown = os.path.join(shows, "hold.csv")
            with open(rundown, "w") as f:
                f.write("Name,Notes\n" + "".join("Segment %d,%s\n" % (i, "n" * 100) for i in range(50000)))
            out_path = os.path.join(folder, "app.txt")
            out = open(out_path, "w")
            env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display, HOME=home)
            app = subprocess.Popen([binary, "--user-data", data, preset], env=env,
                                   cwd=folder, stdout=out, stderr=subprocess.STDOUT)
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 90):
                raise SystemExit("the application did not start:\n" + open(out_path).read()[-3000:])
            tcp = Tcp(tcp_port)
            wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[2]/@title") == "XMLTEXT OK Blue", 30)

            # A checkpoint is a state of the way back's journal; the operator's
            # latest state, the Last Preset's and the preset history's versions
            # beside them are no checkpoints.
            def checkpoints():
                states = glob.glob(os.path.join(data, "wayback", "states", "*.json"))
                return len([s for s in states if os.path.basename(s) not in ("latest.json", "last.json")
                            and "-version" not in os.path.basename(s)])

            def rename(title):
                return tcp.ask("FUNCTION SetInputName Input=1&Value=" + title)

            def press_f7():
                subprocess.run(["xdotool", "search", "--sync", "--name", "^Brivane", "windowfocus", "--sync",
                                "key", "F7"], env=env, check=True, timeout=60)

            def active():
                return tcp.ask("XMLTEXT zaro/active")

            # 1. The show the start found.
            good &= check("a remote rename", rename("r1") == "FUNCTION OK Completed", "")
            good &= check("the first checkpoint", wait_for(lambda: checkpoints() == 1, 30), checkpoints())

            # 2. The operator's own key is the operator's act.
            press_f7()
            good &= check("the operator's F7 cuts", wait_for(lambda: active() == "XMLTEXT OK 2", 30), active())
            rename("r2")
            good &= check("a checkpoint after the operator's act",
                          wait_for(lambda: checkpoints() == 2, 30), checkpoints())

            # 3. A typed F7 handled after the GUI thread was held is the caller's.
            tcp.sock.sendall(("FUNCTION SendKeys Value={F7}\r\nFUNCTION RundownImportCSV Value=%s\r\n"
                              % rundown).encode())
            replies = [tcp.line(), tcp.line()]
            good &= check("SendKeys and the import answered",
                          replies == ["FUNCTION OK Completed", "FUNCTION OK Completed"], replies)
            good &= check("the typed F7 cuts once handled",
                          wait_for(lambda: active() == "XMLTEXT OK 1", 30), active())
            rename("r3")

            # 4. The operator's next act and a remote rename: one more checkpoint.
            press_f7()
            good &= check("the operator's F7 cuts again", wait_for(lambda: active() == "XMLTEXT OK 2", 30),
                          active())
            rename("r4")
            wait_for(lambda: checkpoints() >= 3, 30)
            wait_for(lambda: checkpoints() > 3, 3)
            good &= check("the typed key made no checkpoint of its own", checkpoints() == 3, checkpoints())
        finally:
            stop(app)
            stop_tree(xvfb)
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
