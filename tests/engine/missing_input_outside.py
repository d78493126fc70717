#!/usr/bin/env python3
"""Every named function of the running application that takes Input,
called by a controller (the TCP API) with an Input that names no input
("99" and "NoSuchInput" in a show of three): each answers
"FUNCTION ER Input not found", and the program, the Preview and the
overlays (read from /statejson before and after each call, once what a
call started has had its time) are as they were. An empty Input still
means the Preview: Cut without one puts the Preview on air.

    python3 tests/engine/missing_input_outside.py build/brivane

The application is stopped by its process id."""
import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from function_paths_outside import App, ENDS_THE_RUN  # noqa: E402
from outside_kit import check, program_argument  # noqa: E402

SCRIPT = 'brv.addInput("Colour");\nbrv.addInput("Colour");\nbrv.addInput("Colour");\nbrv.functions()\n'
MISSING = ("99", "NoSuchInput")
LOCAL_ONLY = "FUNCTION ER Function not available with enhanced security enabled"


def on_air(app):
    """Program, Preview and overlays as /statejson shows them."""
    doc = app.json("/statejson")
    return {"program": doc.get("active"), "preview": doc.get("preview"), "overlays": doc.get("overlays")}


def settled(app, before, seconds):
    """What is on air once it differs from `before`, or after `seconds`."""
    deadline = time.time() + seconds
    now = on_air(app)
    while now == before and time.time() < deadline:
        time.sleep(0.1)
        now = on_air(app)
    return now


def put_back(app):
    """Program on input 1, Preview on input 2, every overlay off."""
    app.call("CutDirect", {"Input": "1"})
    app.call("PreviewInput", {"Input": "2"})
    app.call("OverlayInputAllOff", {})
    for n in range(1, 9):
        app.call("OverlayInput%dOff" % n, {})
    time.sleep(0.3)


def main():
    binary = program_argument()
    with tempfile.TemporaryDirectory(prefix="brv-missing-input-") as root:
        app = App(root, binary, SCRIPT)
        wrong = []
        alive = False
        try:
            names = sorted(f["name"] for f in app.functions
                           if "Input" in (f.get("parameters") or [])
                           and f["name"] not in ENDS_THE_RUN and not f["name"].startswith("__"))
            print("info %d functions take Input" % len(names), flush=True)
            inputs = app.json("/statejson").get("inputs", [])
            check("no input is numbered 99 or titled NoSuchInput", len(inputs) >= 3 and not any(
                item.get("number") == 99 or item.get("title", "").lower().startswith("nosuchinput")
                for item in inputs), len(inputs))
            put_back(app)
            start = on_air(app)
            check("program on 1, Preview on 2, no overlay", start["program"] == 1 and start["preview"] == 2
                  and not any(start["overlays"] or []), start)
            for name in names:
                for missing in MISSING:
                    before = on_air(app)
                    answer = app.call(name, {"Input": missing})
                    # A remote caller may not run a local-only function at
                    # all while enhanced security is on: refused before its
                    # Input is read.
                    refused = answer in ("FUNCTION ER Input not found", LOCAL_ONLY)
                    # A call answered as done had what it started land first.
                    after = settled(app, before, 0.2 if refused else 2.0)
                    if not refused or after != before:
                        wrong.append("%s Input=%s: %s%s" % (
                            name, missing, answer, "" if after == before else
                            ", on air %s became %s" % (json.dumps(before), json.dumps(after))))
                        put_back(app)
                if not app.alive():
                    break
            for line in wrong:
                print("info %s" % line)
            check("every function that takes Input refuses one that is not there and changes nothing on air",
                  not wrong, "%d: %s" % (len(wrong), "; ".join(wrong[:40])))
            put_back(app)
            answer = app.call("Cut", {})
            now = settled(app, start, 2.0)
            check("Cut without Input puts the Preview on air", answer == "FUNCTION OK Completed"
                  and now["program"] == 2, "%s, %s" % (answer, now))
            alive = check("the application lives", app.alive())
        finally:
            app.stop()
    return 0 if alive and not wrong else 1


if __name__ == "__main__":
    sys.exit(main())
