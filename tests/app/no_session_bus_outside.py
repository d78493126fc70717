#!/usr/bin/env python3
"""Checks from outside that the application, started where no session bus
exists, names the address that names none for the programs it starts:
with DBUS_SESSION_BUS_ADDRESS unset and an empty XDG_RUNTIME_DIR, the
document converter it runs for a presentation input (BRV_SOFFICE, a stand-in
here that writes down its environment) gets
DBUS_SESSION_BUS_ADDRESS=disabled:, so that no library in it launches a bus
either. Where a bus is named, the converter gets that address unchanged.
Each run is on an Xvfb of this check's own.

    python3 tests/app/no_session_bus_outside.py build/brivane

The applications and the Xvfb are stopped by their process ids."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import check, own_xvfb, program_argument, stop_tree, wait_for, write_settings  # noqa: E402

SCRIPT = """
brv.exec("AddInput", "", "PowerPoint|" + DECK);
"added";
"""

# The converter's stand-in: its environment, written whole, then a failed
# conversion.
STANDIN = """#!/bin/sh
env > "%(out)s.part" && mv "%(out)s.part" "%(out)s"
exit 1
"""


def converter_environment(binary, folder, address):
    """The environment the application's converter was started with, as
    lines, the application started with DBUS_SESSION_BUS_ADDRESS `address`
    (None: unset) and an empty runtime folder; None when it never ran."""
    data, home, runtime = (os.path.join(folder, name) for name in ("data", "home", "runtime"))
    for made in (data, home, runtime):
        os.makedirs(made)
    os.chmod(runtime, 0o700)
    seen = os.path.join(folder, "environment")
    standin = os.path.join(folder, "soffice")
    with open(standin, "w") as f:
        f.write(STANDIN % {"out": seen})
    os.chmod(standin, stat.S_IRWXU)
    deck = os.path.join(home, "deck.odp")
    with open(deck, "wb") as f:
        f.write(b"not a real deck: only the converter's start is looked at")
    script = os.path.join(folder, "add.js")
    with open(script, "w") as f:
        f.write("var DECK = %s;\n" % json.dumps(deck) + SCRIPT)
    write_settings(data)
    xvfb, display = own_xvfb(screen="1280x720x24")
    app = None
    try:
        env = dict(os.environ, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime,
                   BRV_SOFFICE=standin, BRV_AUDIO_BACKEND="null")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if address is not None:
            env["DBUS_SESSION_BUS_ADDRESS"] = address
        with open(os.path.join(folder, "out.txt"), "w") as out:
            app = subprocess.Popen([binary, "--user-data", data, "--eval", script], env=env, stdout=out,
                                   stderr=subprocess.STDOUT)
        if not wait_for(lambda: os.path.exists(seen) or app.poll() is not None, 120):
            return None
        if not os.path.exists(seen):
            return None
        with open(seen, errors="replace") as f:
            return f.read().splitlines()
    finally:
        if app:
            stop_tree(app)
        stop_tree(xvfb)


# (what is judged, the address the application is started with, the one
# its converter must get).
CASES = (
    ("no bus anywhere: the address that names none", None, "disabled:"),
    ("a bus named: its address, unchanged", "unix:path=/nonexistent/brv-check-bus", "unix:path=/nonexistent/brv-check-bus"),
)


def judge(binary, name, address, want):
    with tempfile.TemporaryDirectory(prefix="brv-nobus-") as folder:
        lines = converter_environment(binary, folder, address)
    if lines is None:
        return check(name, False, "the converter never ran")
    got = [line[len("DBUS_SESSION_BUS_ADDRESS="):] for line in lines if line.startswith("DBUS_SESSION_BUS_ADDRESS=")]
    return check(name, got == [want], got or "DBUS_SESSION_BUS_ADDRESS not set")


def main():
    binary = program_argument()
    if not shutil.which("Xvfb"):
        print("skipped: Xvfb is not installed")
        return 77
    good = all([judge(binary, *case) for case in CASES])
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
