#!/usr/bin/env python3
"""Controller templates and the script editor from outside:

  1. brv-draw-template draws the APC Mini template; the badge of note 0
     reads #0B7A0B (11,122,11) in the PNG, at the point the tool prints.
  2. The running application on an Xvfb of this script's own, driven by
     templates_outside.js: the Shortcut Templates window by its window id
     appends "Stream Deck 15" to one stored shortcut (15 new ids), exports
     a shortcut file that json.tool reads with the keys display, format,
     name, shortcuts, and imports a file with a SendKeys row, which is
     applied disabled.
  3. The script editor checks a text that closes its wrapper and loops for
     ever: the check reports a syntax error and the GUI thread answers
     "Cut" right after it (the loop never ran).

    python3 tests/control/templates_outside.py build/brivane [build/tools/brv-draw-template]
"""
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
sys.path.insert(0, TOOLS)
from outside_kit import check, free_port, own_ports, own_xvfb, program_argument, wait_for  # noqa: E402


def stop(proc):
    if proc and proc.poll() is None:
        proc.terminate()  # by its process id
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(5)



def lines_of(path):
    try:
        return open(path, errors="replace").read().splitlines()
    except OSError:
        return []


def draw_check(tool, folder):
    png = os.path.join(folder, "apc.png")
    run = subprocess.run([tool, "--template", "Audio AKAI APC Mini", "--kind", "AKAI APC Mini", "--width", "882",
                          png], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), capture_output=True,
                         text=True, timeout=120)
    good = check("brv-draw-template ran", run.returncode == 0, run.stdout + run.stderr)
    found = re.search(r"badge note:0 \d+ at (\d+),(\d+)", run.stdout)
    good &= check("badge point of note 0 printed", found, run.stdout)
    size = re.search(r"size (\d+)x(\d+)", run.stdout)
    good &= check("picture 1764 wide, twice the logical width", size and size.group(1) == "1764", run.stdout)
    if found:
        pixel = subprocess.run([sys.executable, os.path.join(TOOLS, "png_pixel.py"), png,
                                "%s,%s" % found.groups()], capture_output=True, text=True).stdout.strip()
        good &= check("note 0's badge is #0B7A0B", pixel == "11,122,11", pixel)
    return good


def main():
    binary = program_argument()
    tool = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else \
        os.path.join(os.path.dirname(binary), "tools", "brv-draw-template")
    good = True
    xvfb = app = None
    with tempfile.TemporaryDirectory() as folder:
        # 1.
        good &= draw_check(tool, folder)

        data = os.path.join(folder, "data")
        os.makedirs(data)
        seed = {"id": "seed", "key": "F1", "fn": "Cut"}
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": free_port(), "port": free_port()}, "shortcuts": [seed]}), f)
        with open(os.path.join(folder, "risky.json"), "w") as f:
            json.dump({"name": "Risky", "shortcuts": [{"key": "F2", "fn": "SendKeys", "value": "x{ENTER}"},
                                                      {"key": "F3", "fn": "Fade"}]}, f)
        script = os.path.join(folder, "templates.js")
        with open(os.path.join(HERE, "templates_outside.js")) as f:
            code = f.read().replace("%DIR%", folder)
        with open(script, "w") as f:
            f.write(code)
        out_path = os.path.join(folder, "app.out")
        try:
            xvfb, display = own_xvfb()
            env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display, BRV_TEST="1")
            with open(out_path, "w") as out:
                app = subprocess.Popen([binary, "--user-data", data, "--eval", script], env=env, cwd=folder,
                                       stdout=out, stderr=subprocess.STDOUT)
            result = [None]

            def answered():
                for l in lines_of(out_path):
                    if l.startswith("[eval] "):
                        result[0] = json.loads(l[len("[eval] "):])
                        return True
                return app.poll() is not None
            good &= check("harness script answered", wait_for(answered, 280) and result[0] is not None,
                          [l for l in lines_of(out_path) if l.startswith("[")][-12:])
            r = result[0] or {}

            # 2.
            good &= check("Stream Deck 15 selected", r.get("selected") is True, r.get("listed"))
            after = r.get("afterApply", [])
            added = after[1:]
            good &= check("Append kept the stored shortcut first",
                          len(after) == 16 and after[0].get("id") == "seed", [s.get("id") for s in after[:2]])
            good &= check("15 shortcuts appended with fresh ids",
                          len(added) == 15 and len({s.get("id") for s in added}) == 15 and
                          all(len(s.get("id", "")) == 36 for s in added), [s.get("id") for s in added])
            exported = os.path.join(folder, "s.json")
            tool_run = subprocess.run([sys.executable, "-m", "json.tool", exported], capture_output=True, text=True)
            keys = list(json.loads(tool_run.stdout).keys()) if tool_run.returncode == 0 else []
            good &= check("json.tool reads the export", tool_run.returncode == 0, tool_run.stderr)
            good &= check("export keys display, format, name, shortcuts",
                          keys == ["display", "format", "name", "shortcuts"], keys)
            if keys:
                doc = json.loads(tool_run.stdout)
                good &= check("export of Stream Deck 15", doc["format"] == "Brivane-shortcuts" and
                              doc["name"] == "Stream Deck 15" and len(doc["shortcuts"]) == 15,
                              {k: doc[k] for k in ("display", "format", "name")})
            good &= check("imported file selected", r.get("importedSelected") is True, r.get("importedSelected"))
            risky = r.get("afterRisky", [])[len(after):]
            good &= check("SendKeys row applied disabled, Fade enabled",
                          [(s["fn"], s.get("disabled")) for s in risky] == [("SendKeys", True), ("Fade", False)],
                          risky)

            # 3.
            output = r.get("output", "")
            good &= check("code typed into the editor", r.get("typedCode") is True, r.get("typedCode"))
            good &= check("the check reports a syntax error at line 1",
                          'error:' in output and "(line 1)" in output, output)
            good &= check("Cut answered right after the check", isinstance(r.get("cut"), str), r.get("cut"))
            print("check and Cut answered after %s ms" % r.get("checkMs"))
            good &= check("Cancel with No stored no script", r.get("scripts") == [], r.get("scripts"))
        finally:
            stop(app)
            stop(xvfb)
            if not good:
                print("\n".join([l for l in lines_of(out_path) if l.startswith("[")][-30:]))
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
