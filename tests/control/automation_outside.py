#!/usr/bin/env python3
"""Macros, the Signal Monitor and the automation web page from outside.

The application runs on an Xvfb of its own (null sound output, free ports)
with Colour inputs 1 and 2, a black Colour input 3 and input 1 on program,
and the Signal Monitor's program-black check set to sound. Then:

  1. Over TCP: MacroRecordStart Value=Show, Cut Input=2, 1.2 s later Fade
     Input=1, MacroRecordStop: /automation/macros lists "Show" with the
     delays 0 and about 1200 ms.
  2. POST /automation/exec?fn=MacroPlay&value=show answers {"ok":true} and
     the program goes to 2, then back to 1; fn=Cut is refused, the same URL
     by GET answers 405; a macros upload with a SendKeys step is refused and
     the stored macros stay as they were.
  3. SignalMonitorOn and input 3 cut to program: /automation/log gets the
     PROBLEM line, a picture of the main window shows the red banner on the
     Output monitor, and the built-in alarm in the cache is 48 kHz mono,
     0.66 s (sox --i).
  4. /api/brivane carries "automation" with "ducking" but no meters.
  5. Headless Chromium shows the page's four cards; clicking the ducking
     toggle flips "ducking"."active" in /automation/status.

    python3 tests/control/automation_outside.py build/brivane
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import (Tcp, api_json, free_port, own_ports, program_argument,  # noqa: E402
                         wait_for, wait_or_stop)
import outside_kit  # noqa: E402
import chromium_start  # noqa: E402

TOOLS = os.path.join(HERE, "..", "..", "tools")

STARTED = time.time()


def check(name, ok, detail=""):
    print("     (%.1f s)" % (time.time() - STARTED))
    return outside_kit.check(name, ok, detail)
from png_pixel import read_png  # noqa: E402

SCRIPT = """
function waitFile(name) { for (var i = 0; i < 3000 && !brv.fileExists(name); ++i) brv.sleep(100); }
waitFile(%(go1)s);
brv.log("macros1 " + JSON.stringify(JSON.parse(brv.settings()).ext.macros));
waitFile(%(go2)s);
brv.log("macros2 " + JSON.stringify(JSON.parse(brv.settings()).ext.macros));
waitFile(%(go3)s);
brv.log("views " + brv.widgetRects("Brivane", "MonitorView"));
brv.snapshotWindow("Brivane", %(png)s);
brv.log("snapped");
waitFile(%(done)s);
"done"
"""

PAGE = r"""
import sys, time, json, urllib.request
base = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import chromium_start
from selenium.webdriver.common.by import By
def ducking():
    with urllib.request.urlopen(base + "/automation/status", timeout=30) as r:
        return json.loads(r.read())["ducking"]["active"]
try:
    driver = chromium_start.start(("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"))
except chromium_start.DidNotStart as error:
    print(error)
    sys.exit(1)
try:
    driver.get(base + "/automation")
    end = time.time() + 120
    while time.time() < end and driver.find_element(By.ID, "conn").text != "live":
        time.sleep(0.1)
    cards = driver.find_elements(By.CSS_SELECTOR, "main > .card")
    print("cards", len(cards), [c.find_element(By.TAG_NAME, "h2").text for c in cards])
    before = ducking()
    driver.find_element(By.ID, "duckToggle").click()
    end = time.time() + 120
    while time.time() < end and ducking() == before:
        time.sleep(0.1)
    after = ducking()
    print("ducking", before, after)
    sys.exit(0 if len(cards) == 4 and after != before else 1)
finally:
    driver.quit()
"""


def colour(key, number, title, value):
    return {"key": key, "number": number, "title": title, "type": "Colour", "source": {"colour": value}}


def http(port, method, path, body=None):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=body, method=method)
    try:
        with urllib.request.urlopen(request, timeout=60) as reply:
            return reply.status, reply.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


def red_banner(path, rect):
    """Pixels of the banner's red in the lower fifth of the rectangle."""
    x0, y0, w, h = rect
    width, height, pixel = read_png(path, y0 + h)
    found = 0
    for y in range(y0 + h * 4 // 5, min(y0 + h, height)):
        for x in range(x0, min(x0 + w, width), 2):
            r, g, b = pixel(x, y)[:3]
            if r > 150 and g < 60 and b < 60:
                found += 1
    return found


def main():
    binary = program_argument()
    for needed in ("xvfb-run", "sox"):
        if not shutil.which(needed):
            print("skipped: %s is not installed" % needed)
            return 77
    good = True
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "data")
        os.makedirs(data)
        tcp_port, web_port = free_port(), free_port()
        checks = [{"id": "black", "enabled": True, "threshold": 2, "duration": 3, "action": "Alert",
                   "fn": "", "input": "", "value": "", "sound": True}]
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": web_port},
                       "ext": {"watchdog": {"active": False, "banner": True, "checks": checks}}}), f)
        preset = {"format": "Brivane-preset", "version": "1.0.30",
                  "state": {"active": "in-1", "preview": "in-2",
                            "inputs": [colour("in-1", 1, "Red", "#C03030"),
                                       colour("in-2", 2, "Blue", "#3030C0"),
                                       colour("in-3", 3, "Black", "#000000")]}}
        preset_path = os.path.join(home, "automation.brvp")
        with open(preset_path, "w") as f:
            json.dump(preset, f)
        names = {k: os.path.join(home, k) for k in ("go1", "go2", "go3", "done")}
        png = os.path.join(home, "main.png")
        script = os.path.join(home, "automation.js")
        with open(script, "w") as f:
            f.write(SCRIPT % dict({k: json.dumps(v) for k, v in names.items()}, png=json.dumps(png)))
        out_path = os.path.join(home, "out.txt")
        out = open(out_path, "w")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=home, BRV_TEST="1", XDG_CONFIG_HOME=data,
                   XDG_CACHE_HOME=os.path.join(home, "cache"), BRV_AUDIO_BACKEND="null")
        cmd = ["xvfb-run", "-a", "-s", "-noreset -screen 0 1920x1080x24", binary, "--user-data", data,
               "--eval", script, "--snapshot", os.path.join(home, "end.png"), "--quit-after-snapshot",
               "--eval-wait", "500", preset_path]
        app = subprocess.Popen(cmd, env=env, cwd=home, stdout=out, stderr=subprocess.STDOUT)
        tcp = None

        def log_line(prefix):
            for line in open(out_path).read().splitlines():
                if line.startswith("[log] " + prefix + " "):
                    return line[len("[log] " + prefix + " "):]
            return None

        try:
            def connect():
                nonlocal tcp
                try:
                    tcp = Tcp(tcp_port)
                    return True
                except OSError:
                    return False
            if not wait_for(connect, 120, 0.5):
                raise SystemExit("the application did not start:\n" + open(out_path).read()[-3000:])
            if not wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[3]/@title") == "XMLTEXT OK Black", 120):
                raise SystemExit("the preset did not load")
            wait_for(lambda: tcp.program() == 1, 60)

            # 1. Recording the operator's calls with their timing.
            good &= check("MacroRecordStart", tcp.ask("FUNCTION MacroRecordStart Value=Show").startswith(
                "FUNCTION OK"))
            sent = time.time()
            tcp.ask("FUNCTION Cut Input=2")
            time.sleep(1.2)
            tcp.ask("FUNCTION Fade Input=1")
            longest = (time.time() - sent) * 1000
            tcp.ask("FUNCTION MacroRecordStop")
            status, body = http(web_port, "GET", "/automation/macros")
            macros = json.loads(body)["macros"] if status == 200 else []
            show = next((m for m in macros if m["name"] == "Show"), None)
            delays = [s["delay"] for s in show["steps"]] if show else []
            fns = [s["fn"] for s in show["steps"]] if show else []
            # The recorded wait lies between the client's pause and the time
            # from sending the cut to the fade's answer.
            good &= check("Show recorded Cut, Fade with delays 0 and about 1200 ms",
                          fns == ["Cut", "Fade"] and delays[0] == 0 and
                          1200 - 150 <= delays[1] <= longest + 150, "%s %s (at most %.0f)" % (fns, delays, longest))
            wait_for(lambda: tcp.program() == 1, 60)

            # 2. The exec endpoint.
            status, body = http(web_port, "POST", "/automation/exec?fn=MacroPlay&value=show")
            good &= check("POST exec MacroPlay", status == 200 and json.loads(body) == {"ok": True}, body)
            seen = []
            end = time.time() + 60
            while time.time() < end and seen[-2:] != [2, 1]:
                p = tcp.program()
                if not seen or seen[-1] != p:
                    seen.append(p)
                time.sleep(0.05)
            good &= check("the macro took the program to 2 and back to 1", seen[-2:] == [2, 1], seen)
            status, body = http(web_port, "POST", "/automation/exec?fn=Cut&value=3")
            good &= check("fn=Cut refused", status == 400 and
                          json.loads(body) == {"error": "Only automation functions can be run here"}, body)
            status, body = http(web_port, "GET", "/automation/exec?fn=MacroPlay&value=show")
            good &= check("exec by GET answers 405", status == 405 and json.loads(body) == {"error": "Use POST"},
                          "%s %s" % (status, body))
            open(names["go1"], "w").close()
            wait_for(lambda: log_line("macros1") is not None, 60)
            upload = json.dumps({"macros": [{"name": "Evil", "steps": [{"fn": "SendKeys", "value": "x"}]}]})
            status, body = http(web_port, "POST", "/automation/macros?replace=1", upload.encode())
            good &= check("a macros upload with SendKeys is refused, naming it",
                          status == 400 and "SendKeys" in json.loads(body).get("error", ""), body)
            big = json.dumps({"macros": [{"name": "Big", "steps": [], "pad": "x" * (20 << 20)}]}).encode()
            try:
                status, body = http(web_port, "POST", "/automation/macros", big)
            except OSError as error:  # the server may close while the body is still coming
                status, body = 413, str(error)
            good &= check("a 20 MB macros upload is refused", status == 413, "%s %s" % (status, body[:80]))
            open(names["go2"], "w").close()
            wait_for(lambda: log_line("macros2") is not None, 60)
            good &= check("the stored macros are unchanged",
                          log_line("macros1") is not None and log_line("macros1") == log_line("macros2"),
                          (log_line("macros1") or "")[:100])

            # 3. The Signal Monitor on a black program.
            good &= check("SignalMonitorOn", tcp.ask("FUNCTION SignalMonitorOn").startswith("FUNCTION OK"))
            tcp.ask("FUNCTION Cut Input=3")
            wait_for(lambda: tcp.program() == 3, 60)
            time.sleep(3.5)
            problem = wait_for(lambda: "PROBLEM   Program black" in http(web_port, "GET", "/automation/log")[1], 120)
            good &= check("the log holds the PROBLEM line", problem, http(web_port, "GET", "/automation/log")[1])
            open(names["go3"], "w").close()
            wait_for(lambda: "[log] snapped" in open(out_path).read(), 120)
            views = log_line("views") or ""
            rects = [[int(v) for v in r.split(",")] for r in views.split(";") if r]
            rects = sorted(sorted(rects, key=lambda r: r[2] * r[3])[-2:])
            if len(rects) == 2 and os.path.exists(png):
                good &= check("the red banner on the Output monitor", red_banner(png, rects[1]) > 50,
                              "rect %s" % rects[1])
                good &= check("no banner on the Preview monitor", red_banner(png, rects[0]) == 0,
                              "rect %s" % rects[0])
            else:
                good &= check("the monitor views and the picture", False, views)
            alarm = None
            for root, _, files in os.walk(os.path.join(home, "cache")):
                if "brivane-watchdog-alarm.wav" in files:
                    alarm = os.path.join(root, "brivane-watchdog-alarm.wav")
            info = subprocess.run(["sox", "--i", alarm], capture_output=True, text=True).stdout if alarm else ""
            good &= check("the alarm file is 48 kHz mono, 0.66 s",
                          "Sample Rate    : 48000" in info and "Channels       : 1" in info and
                          "00:00:00.66" in info, info.replace("\n", " | "))

            # 4. The combined state document.
            doc = api_json(web_port)
            automation = doc.get("automation")
            good &= check("/api/brivane carries automation without ducking meters",
                          isinstance(automation, dict) and isinstance(automation.get("ducking"), dict) and
                          "meters" not in automation["ducking"], str(automation)[:200])

            # 5. The page in a browser.
            lacking = chromium_start.missing("/usr/bin/python3")
            if lacking is None:
                page = subprocess.run(["/usr/bin/python3", "-c", PAGE, "http://127.0.0.1:%d" % web_port, TOOLS],
                                      capture_output=True, text=True, timeout=600)
                good &= check("four cards, and the ducking toggle flips ducking", page.returncode == 0,
                              (page.stdout + page.stderr)[-400:])
            else:
                outside_kit.lacks("the browser check (%s)" % lacking)
        finally:
            for name in names.values():
                open(name, "w").close()
            if tcp:
                tcp.sock.close()
            print("     (%.1f s) waiting for the application to quit" % (time.time() - STARTED))
            wait_or_stop(app, 120)  # else the application and its X server, by their process ids
            out.close()
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return outside_kit.verdict(good)


if __name__ == "__main__":
    sys.exit(main())
