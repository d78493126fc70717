#!/usr/bin/env python3
"""Checks Clock countdowns reopened from a saved show, on the running application.

    python3 tests/sources/clock_reopen_outside.py build/brivane

The application starts under an Xvfb of its own with a data folder and a HOME
of its own, free TCP and HTTP ports, and a show saved 90 s ago with two
running countdowns: one of 60 s and one of 600 s. The 60 s one ran out while
the show was closed: /api/brivane must give it the state "Completed" and the
run object {running: false, value: 0}; "ClockPause" leaves it so (and says
that nothing changed: it is not running), and
"ClockStart" runs it again from its full 60 s. The 600 s one resumes near
510 s, still "Running".

Then a second show with the same input keys is opened over TCP
("OpenPreset"): its 600 s countdown paused at 123 s and its 60 s one running
at 30 s. The clocks then follow that show's run objects, not the live ones:
"ClockPause" on both leaves the first at 123 s (nothing changed: a clock kept
from the show before would be running, and write its own reading) and stops
the second near 30 s. A third, live and running, whose saved run ran out 30 s ago in that
show, reads "Completed"."""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import Tcp, api_json, check, own_ports, own_xvfb, program_argument, reserved_port, stop_group, stop_tree, wait_for  # noqa: E402


def clock_input(key, number, duration, run, state):
    return {"key": key, "number": number, "title": key, "type": "Clock", "state": state,
            "source": {"params": {"mode": "Countdown", "duration": duration, "style": "Digital",
                                  "run": run}}}


def show(inputs):
    return {"format": "Brivane-preset", "version": "1.0.30",
            "state": {"active": inputs[0]["key"], "preview": inputs[1]["key"], "inputs": inputs}}


def clocks(web_port):
    # A 503 "Busy" is waited out, or the check says the machine was too busy.
    return {g["key"]: g for g in api_json(web_port).get("generators", [])}


def reading(entry, now_ms):
    """The countdown's reading now, from its run object."""
    run = entry["params"]["run"]
    value = run["value"]
    return value - (now_ms - run["epoch"]) / 1000.0 if run["running"] else value


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "data")
        documents = os.path.join(home, "Documents")
        os.makedirs(data)
        os.makedirs(documents)
        tcp_port, web_port = reserved_port(), reserved_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": web_port}}), f)
        saved = time.time() * 1000 - 90000
        first = os.path.join(home, "first.brvp")
        with open(first, "w") as f:
            json.dump(show([
                clock_input("c60", 1, 60, {"running": True, "value": 59.99, "epoch": saved}, "Running"),
                clock_input("c600", 2, 600, {"running": True, "value": 600, "epoch": saved}, "Running"),
                clock_input("c120", 3, 120, {"running": True, "value": 120, "epoch": saved + 90000},
                            "Running")]), f)
        xvfb, display = own_xvfb()
        app = None
        try:
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                       BRV_AUDIO_BACKEND="null")
            env.pop("XDG_DOCUMENTS_DIR", None)
            app = subprocess.Popen([binary, "--user-data", data, first], env=env, cwd=home,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
            entries = {}

            def listed():
                entries.update(clocks(web_port))
                return "c60" in entries and "c600" in entries
            if not check("the show's clocks are listed", wait_for(listed, 120), entries):
                return 1
            c60, c600 = entries["c60"], entries["c600"]
            good &= check("the countdown that ran out reads Completed", c60["state"] == "Completed", c60)
            good &= check("its run object stands at zero",
                          c60["params"]["run"]["running"] is False and c60["params"]["run"]["value"] == 0,
                          c60["params"]["run"])
            left = reading(c600, time.time() * 1000)
            good &= check("the 600 s countdown resumes near 510 s", c600["state"] == "Running" and
                          400 < left < 511, (c600["state"], left))

            tcp = Tcp(tcp_port)
            answer = tcp.ask("FUNCTION ClockPause Input=c60")
            good &= check("ClockPause of a countdown that ran out changes nothing",
                          answer.startswith("FUNCTION OK Nothing changed: ") and "is not running" in answer,
                          answer)
            c60 = clocks(web_port)["c60"]
            good &= check("a completed countdown stays so when paused", c60["state"] == "Completed", c60)
            good &= check("ClockStart", tcp.ask("FUNCTION ClockStart Input=c60") == "FUNCTION OK Completed")
            c60 = clocks(web_port)["c60"]
            left = reading(c60, time.time() * 1000)
            good &= check("started again from its full 60 s", c60["state"] == "Running" and 50 < left <= 60,
                          (c60["state"], left))

            # A show whose clocks have the keys of the live ones.
            second = os.path.join(documents, "second.brvp")
            now = time.time() * 1000
            with open(second, "w") as f:
                json.dump(show([
                    clock_input("c60", 1, 60, {"running": True, "value": 30, "epoch": now}, "Running"),
                    clock_input("c600", 2, 600, {"running": False, "value": 123, "epoch": now}, "Paused"),
                    clock_input("c120", 3, 120, {"running": True, "value": 59.99, "epoch": saved},
                                "Running")]), f)
            answer = tcp.ask("FUNCTION OpenPreset Value=" + second)
            good &= check("OpenPreset", answer == "FUNCTION OK Completed", answer)
            # Pausing both writes what the clocks themselves hold: a clock kept
            # from the show before would write its own reading.
            for key, running in (("c60", True), ("c600", False)):
                answer = tcp.ask("FUNCTION ClockPause Input=" + key)
                good &= check("ClockPause " + key,
                              answer == "FUNCTION OK Completed" if running
                              else answer.startswith("FUNCTION OK Nothing changed: "), answer)
            entries = clocks(web_port)
            c60, c600 = entries.get("c60", {}), entries.get("c600", {})
            good &= check("the paused countdown of the opened show", c600.get("state") == "Paused" and
                          c600["params"]["run"]["value"] == 123, c600)
            left = c60["params"]["run"]["value"] if c60 else None
            good &= check("the running countdown of the opened show", c60.get("state") == "Paused" and
                          left is not None and 20 < left <= 30, (c60.get("state"), left))
            c120 = entries.get("c120", {})
            good &= check("the opened show's countdown that ran out reads Completed",
                          c120.get("state") == "Completed" and c120["params"]["run"]["running"] is False,
                          c120)
            tcp.ask("QUIT")
        finally:
            stop_group(app)
            stop_tree(xvfb)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
