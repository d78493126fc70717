#!/usr/bin/env python3
"""Checks the button deck from outside: its HTTP routes, the DeckPress
function over TCP, the web deck page in headless Chromium and the Button
Deck window through the test harness.

Starts its own Xvfb and runs Brivane with a data folder of its own (a
first start, so the default deck), free TCP and HTTP ports and a preset of
three Colour inputs, 1 on program and 2 on preview:
1. POST /deck/press of the CUT button (found in /deck/config) answers
   {"ok":true,"errors":[]} and puts input 2 on program.
2. A GET of it answers 405 "Use POST", an empty slot 400, index 99 404, a
   POST with a foreign Origin 403; none of them changes the tally.
3. FUNCTION DeckPress Value=1,I over TCP completes; /api/brivane carries
   the deck with its state.
4. Chromium draws /deck at phone and desktop sizes: the CUT button has its
   colour; clicking CUT (selenium under Debian's python3) changes the
   tally in /deck/state; a title that looks like markup shows as text.
5. The harness opens the window: the program-tally button is #B71C1C.

    python3 tests/control/deck_outside.py build/brivane
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
sys.path.insert(0, TOOLS)
import chromium_start  # noqa: E402
from outside_kit import (Tcp, api_json, check, free_port, lacks, own_ports, program_argument,  # noqa: E402
                         verdict, wait_for, wait_running)
from png_pixel import read_png  # noqa: E402

MARKUP = "<img src=x onerror=alert(1)>"

# The harness waits for the controller's steps, then pictures the window.
SCRIPT = r"""
function waitFile(p) {
  var end = Date.now() + 600000;
  while (!brv.fileExists(p) && Date.now() < end) brv.sleep(100);
}
waitFile(%(go)s);
brv.openDialog("buttonDeck");
brv.sleep(1500);
var ok = brv.snapshotWindow("Button Deck", %(png)s);
brv.log("DECKWIN " + JSON.stringify({ok: ok, grid: brv.widgetRect("Button Deck", "deckGrid")}));
waitFile(%(done)s);
"done"
"""

SELENIUM = r"""
import json, os, sys, time, urllib.request
base, markup, tools = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, tools)
import chromium_start
from selenium.webdriver.common.by import By

def state():
    with urllib.request.urlopen(base + "/deck/state", timeout=10) as r:
        return json.loads(r.read().decode())
def wait(what, seconds=60.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = what()
        if value:
            return value
        time.sleep(0.1)
    return what()
args = ["--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1280,800"]
try:
    driver = chromium_start.start(args + (["--no-sandbox"] if os.geteuid() == 0 else []))
except chromium_start.DidNotStart as error:
    print(json.dumps({"error": str(error)}))
    sys.exit(0)
out = {}
try:
    driver.get(base + "/deck")
    cut = wait(lambda: [b for b in driver.find_elements(By.CSS_SELECTOR, "#grid button.b") if b.text == "CUT"])
    out["found"] = bool(cut)
    before = state()["tally"][:3]
    out["before"] = before
    if cut:
        cut[0].click()
        out["after"] = wait(lambda: state()["tally"][:3] != before and state()["tally"][:3])
    # The third button shows input 3's title, which now looks like markup.
    third = lambda: driver.find_elements(By.CSS_SELECTOR, "#grid button.b")[2].text
    out["thirdText"] = wait(lambda: markup in third() and third(), 60)
    out["images"] = len(driver.find_elements(By.CSS_SELECTOR, "#grid img"))
    try:
        out["alert"] = driver.switch_to.alert.text
    except Exception:
        out["alert"] = None
    out["online"] = driver.find_element(By.ID, "connWord").text
    # Served as /deck/index.html the page still finds its routes.
    driver.get(base + "/deck/index.html")
    out["indexPage"] = bool(wait(lambda: driver.find_element(By.ID, "connWord").text == "Online" and
                                 len(driver.find_elements(By.CSS_SELECTOR, "#grid button.b")) > 0, 60))
finally:
    driver.quit()
print(json.dumps(out))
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


def http(port, path, method="GET", headers=None):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), method=method,
                                     headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=60) as r:
            return r.status, r.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode("utf-8", "replace")


def chromium_flags(home):
    return ["--headless", "--disable-gpu", "--hide-scrollbars", "--user-data-dir=" + os.path.join(home, "chr")]


def near(pixel, colour, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def button_rects(home, url, width, height):
    """The CSS rectangles of the grid's buttons at this window size."""
    code = r"""
import json, sys
sys.path.insert(0, sys.argv[3])
import chromium_start
from selenium.webdriver.common.by import By
import time
try:
    driver = chromium_start.start(sys.argv[4:])
except chromium_start.DidNotStart as error:
    print(json.dumps({"error": str(error)}))
    sys.exit(0)
try:
    driver.set_window_size(int(sys.argv[1]), int(sys.argv[2]))
    driver.get(URL)
    end = time.time() + 60
    rects = []
    while time.time() < end:
        rects = driver.execute_script(
            "return Array.from(document.querySelectorAll('#grid button.b')).map(function(b){"
            "var r=b.getBoundingClientRect();return {t:b.textContent,x:r.left,y:r.top,w:r.width,h:r.height,"
            "vw:window.innerWidth,vh:window.innerHeight};});")
        if any(r["t"] == "CUT" for r in rects):
            break
        time.sleep(0.1)
    print(json.dumps(rects))
finally:
    driver.quit()
""".replace("URL", json.dumps(url))
    args = ["--headless=new", "--disable-gpu", "--hide-scrollbars", "--window-size=%d,%d" % (width, height)]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    r = subprocess.run(["/usr/bin/python3", "-c", code, str(width), str(height), TOOLS] + args,
                       capture_output=True, text=True, timeout=600, cwd=home)
    try:
        return json.loads(r.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return {"error": (r.stdout + r.stderr)[-600:]}


def main():
    binary = program_argument()
    good = True
    xvfb, display = start_xvfb()
    app = None
    with tempfile.TemporaryDirectory() as home:
        try:
            data = os.path.join(home, "data")
            os.makedirs(data)
            tcp_port, http_port = free_port(), free_port()
            with open(os.path.join(data, "settings.json"), "w") as f:
                json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port}}), f)
            preset = os.path.join(home, "deck.brvp")
            inputs = [{"key": "in-c%d" % n, "number": n, "title": "C%d" % n, "type": "Colour",
                       "source": {"colour": "#%02X4040" % (n * 60)}} for n in (1, 2, 3)]
            with open(preset, "w") as f:
                json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {
                    "active": "in-c1", "preview": "in-c2", "inputs": inputs}}, f)
            flags = {k: os.path.join(home, k) for k in ("go", "done")}
            window_png = os.path.join(home, "window.png")
            script = os.path.join(home, "deck.js")
            with open(script, "w") as f:
                f.write(SCRIPT % {"go": json.dumps(flags["go"]), "done": json.dumps(flags["done"]),
                                  "png": json.dumps(window_png)})
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home, BRV_AUDIO_BACKEND="null")
            cmd = [binary, "--user-data", data, "--eval", script, "--snapshot", os.path.join(home, "s.png"),
                   "--quit-after-snapshot", "--eval-wait", "200", preset]
            app = subprocess.Popen(cmd, env=env, cwd=home, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, errors="replace")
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

            # ---- the configuration names CUT's place ------------------------
            status, body = http(http_port, "/deck/config")
            config = json.loads(body) if status == 200 else {}
            good &= check("default deck", status == 200 and config.get("rev") == 2 and
                          config["pages"][0]["name"] == "Main", (status, body[:200]))
            place = [(p + 1, i + 1) for p, page in enumerate(config.get("pages", []))
                     for i, b in enumerate(page["buttons"]) if b.get("label") == "CUT"]
            if not place:
                raise SystemExit("no CUT button in the configuration")
            page, index = place[0]
            press = "/deck/press?page=%d&index=%d" % (page, index)

            # ---- 1. a press over HTTP ---------------------------------------
            # curl sends a POST without a body and without Content-Length.
            run = subprocess.run(["curl", "-s", "-X", "POST", "-w", "\n%{http_code}",
                                  "http://127.0.0.1:%d%s" % (http_port, press)],
                                 capture_output=True, text=True, timeout=120)
            body, _, status = run.stdout.rpartition("\n")
            good &= check("curl -X POST press", status == "200" and body == '{"errors":[],"ok":true}',
                          (status, body))
            wait_for(lambda: tcp.program() == 2, 60)
            good &= check("input 2 on program", tcp.program() == 2, tcp.ask("TALLY"))

            # ---- 2. refusals ------------------------------------------------
            tally = tcp.ask("TALLY")
            status, body = http(http_port, press)
            good &= check("GET press refused", status == 405 and json.loads(body) ==
                          {"ok": False, "errors": ["Use POST"]}, (status, body))
            status, body = http(http_port, "/deck/press?page=1&index=17", "POST")
            good &= check("empty slot", status == 400 and "This button is empty" in body, (status, body))
            status, body = http(http_port, "/deck/press?page=1&index=99", "POST")
            good &= check("no such button", status == 404 and "No such button" in body, (status, body))
            status, body = http(http_port, press, "POST", {"Origin": "http://evil.example"})
            good &= check("foreign Origin refused", status == 403, (status, body))
            curl = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST",
                                   "-H", "Origin: http://evil.example",
                                   "http://127.0.0.1:%d%s" % (http_port, press)],
                                  capture_output=True, text=True, timeout=60)
            good &= check("curl with a foreign Origin refused", curl.stdout == "403", curl.stdout)
            time.sleep(0.5)
            good &= check("tally unchanged by the refusals", tcp.ask("TALLY") == tally, tcp.ask("TALLY"))
            big = "x" * (10 * 1024 * 1024)
            try:
                request = urllib.request.Request("http://127.0.0.1:%d%s" % (http_port, press), method="POST",
                                                 data=big.encode())
                with urllib.request.urlopen(request, timeout=60) as r:
                    big_status = r.status
            except urllib.error.HTTPError as e:
                big_status = e.code
            except (urllib.error.URLError, ConnectionError, OSError) as e:
                big_status = str(e)
            time.sleep(0.5)
            good &= check("10 MB body refused, nothing pressed", big_status != 200 and tcp.ask("TALLY") == tally,
                          (big_status, tcp.ask("TALLY")))

            # ---- 3. DeckPress over TCP --------------------------------------
            reply = tcp.ask("FUNCTION DeckPress Value=%d,%d" % (page, index))
            good &= check("DeckPress over TCP", reply == "FUNCTION OK Completed", reply)
            wait_for(lambda: tcp.program() == 1, 60)
            good &= check("input 1 back on program", tcp.program() == 1, tcp.ask("TALLY"))
            doc = api_json(http_port)
            deck = doc.get("deck")
            good &= check("/api/brivane carries the deck", isinstance(deck, dict) and
                          isinstance(deck.get("state"), dict) and "tally" in deck["state"], str(deck)[:200])

            # ---- 4. the web deck in Chromium --------------------------------
            url = "http://127.0.0.1:%d/deck" % http_port
            cut_colour = hex_colour(config["pages"][page - 1]["buttons"][index - 1]["bg"])
            lacking = chromium_start.missing("/usr/bin/python3")
            if lacking:
                lacks("the web deck in Chromium (%s)" % lacking)
            for width, height in ((390, 844), (1280, 800)) if not lacking else ():
                rects = button_rects(home, url, width, height)
                if isinstance(rects, dict):
                    good &= check("web deck at %d px" % width, False, rects["error"])
                    continue
                cut = [r for r in rects if r["t"] == "CUT"]
                if not cut:
                    good &= check("web deck at %d px" % width, False, "no CUT button")
                    continue
                r = cut[0]
                # Below the label, in the button's own colour.
                x, y = int(r["x"] + r["w"] / 2), int(r["y"] + r["h"] * 0.85)
                got = None
                # A loaded machine may take the picture before the page has
                # its configuration: try again a few times.
                for attempt in range(4):
                    png = os.path.join(home, "web%d-%d.png" % (width, attempt))
                    try:
                        chromium_start.run(chromium_flags(home) +
                                           ["--window-size=%d,%d" % (width, height), "--virtual-time-budget=5000",
                                            "--screenshot=" + png, url], cwd=home)
                    except chromium_start.DidNotStart as error:
                        got = str(error)
                        break
                    if os.path.exists(png):
                        got = read_png(png)[2](x, y)
                        if near(got, cut_colour):
                            break
                drawn = got is not None and not isinstance(got, str) and near(got, cut_colour)
                good &= check("CUT drawn at %d px" % width, drawn,
                              (got, cut_colour, (x, y)))
                if width < 600:
                    shown = [r for r in rects if r["w"] > 0 and r["h"] > 0]
                    good &= check("phone layout hides trailing empty slots", len(shown) == 16, len(shown))

            status, body = http(http_port, "/api?Function=SetInputName&Input=3&Value=" +
                                urllib.parse.quote(MARKUP))
            good &= check("title set", status == 200, (status, body[:200]))
            result = {"error": "not run"}
            if not lacking:
                run = subprocess.run(["/usr/bin/python3", "-c", SELENIUM, "http://127.0.0.1:%d" % http_port, MARKUP,
                                      TOOLS], capture_output=True, text=True, timeout=300, cwd=home)
                try:
                    result = json.loads(run.stdout.strip().splitlines()[-1])
                except (ValueError, IndexError):
                    result = {"error": run.stdout[-1500:] + run.stderr[-1500:]}
                good &= check("selenium ran", "error" not in result, result.get("error"))
            if "error" not in result:
                good &= check("CUT clicked in the page changes /deck/state",
                              result["before"][:2] == [1, 2] and result.get("after") and
                              result["after"][:2] == [2, 1], (result.get("before"), result.get("after")))
                good &= check("markup shown as text", bool(result["thirdText"]) and result["images"] == 0 and
                              result["alert"] is None, (result["thirdText"], result["images"], result["alert"]))
                good &= check("page online", result["online"] == "Online", result["online"])
                good &= check("page online at /deck/index.html", result.get("indexPage") is True,
                              result.get("indexPage"))

            # ---- 5. the window through the harness --------------------------
            program = tcp.program()
            open(flags["go"], "w").close()
            found = []

            def logged():
                found[:] = [l for l in lines if l.startswith("[log] DECKWIN ")]
                return bool(found)
            wait_for(logged, 240)
            info = json.loads(found[0][len("[log] DECKWIN "):]) if found else {}
            good &= check("window pictured", info.get("ok") is True and os.path.exists(window_png), info)
            if info.get("ok") and info.get("grid"):
                gx, gy, gw, gh = [int(v) for v in info["grid"].split(",")]
                w, h, pixel = read_png(window_png)
                cw, ch = (gw - 16 - 30) / 6.0, (gh - 16 - 12) / 3.0
                i = program - 1
                cx = gx + 8 + (i % 6) * (cw + 6)
                cy = gy + 8 + (i // 6) * (ch + 6)
                got = pixel(int(cx + 10), int(cy + ch - 8))
                good &= check("program-tally button is #B71C1C", near(got, (0xB7, 0x1C, 0x1C), 3),
                              (got, program, info["grid"], (w, h)))
            open(flags["done"], "w").close()
            try:
                app.wait(timeout=120)
            except subprocess.TimeoutExpired:
                pass
        finally:
            if app and app.poll() is None:
                app.kill()  # by its process id
                app.wait(30)
            xvfb.terminate()  # by its process id
            xvfb.wait(30)
    return verdict(good)


if __name__ == "__main__":
    sys.exit(main())
