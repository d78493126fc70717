#!/usr/bin/python3
"""Checks a teleprompter input from outside, on the running application.

    /usr/bin/python3 tests/show/prompter/teleprompter_outside.py build/brivane

The application starts under its own Xvfb with a fresh data folder and free
ports. The harness script opens the "teleprompter" window, clicks its "Add
Teleprompter" button and puts the new input on program. Over TCP the script
becomes forty short lines, the speed 60 and the prompter plays: after the
countdown its position grows and two program pictures taken a second apart
show the text moved up (the shift is printed). Paused, one line of scrolling
moves the picture by one line height (two steps agree within 2 px).

Bad input: PrompterLoad over TCP of /etc/passwd, ../x.txt, /dev/zero and a
FIFO answers "Unable to open ..." and keeps the script, and the application
answers the next command at once; a 20 MB PrompterSetText is refused over
HTTP (body cap) and TCP (line cap) with the script unchanged; the hidden
"__PresenterSheet" is unknown over TCP and writes nothing.

Web: POST /prompter/action Speed +10 gives 70; Load of /etc/passwd gives 400
and the full state still holds the script; Speed inf gives 400 "Invalid
value: inf"; a 2 MB body is ignored; /api/brivane lists the prompter. In
headless Chromium an input titled <img src=x onerror=alert(1)> shows that
text on /prompter with no img element, and /prompter/view moves its text by
one line height when the prompter scrolls one line."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
import chromium_start  # noqa: E402
from outside_kit import (browser_for_half, Tcp, api_json, check, free_port, own_ports, program_argument,  # noqa: E402
                         stop_group, verdict, wait_for, wait_or_stop)

FOLDER_RULE = ": remote callers open files only in the folders set in Settings \u25b8 Web Controller"

EVIL = "<img src=x onerror=alert(1)>"

SCRIPT = r"""
var T = "%(T)s";
brv.openDialog("teleprompter");
brv.sleep(500);
brv.clickButton("Teleprompter", "Add Teleprompter");
var key = "", until = Date.now() + 60000;
while (!key && Date.now() < until) {
  var inputs = JSON.parse(brv.state()).inputs;
  for (var i = 0; i < inputs.length; ++i) if (inputs[i].type == "Teleprompter") key = inputs[i].key;
  if (!key) brv.sleep(100);
}
brv.exec("ActiveInput", key);
brv.watchView("Output", true);
brv.log("key " + key);
// Saves the program picture; with `after`, first until it differs from that
// picture; with `settle`, then until two saves in a row are the same picture
// (the paused prompter's new frame has arrived); for at most 60 s each.
function save(path, settle, after) {
  brv.saveOutput(path);
  if (after) {
    var before = brv.readFile(after), wait = Date.now() + 60000;
    while (brv.readFile(path) == before && Date.now() < wait) {
      brv.sleep(100);
      brv.saveOutput(path);
    }
  }
  if (!settle) return "ok";
  // Three saves in a row alike over 600 ms: a loaded machine can hold one
  // frame back for a moment while the picture is still moving.
  var last = brv.readFile(path), same = 0, end = Date.now() + 60000;
  while (Date.now() < end) {
    brv.sleep(300);
    brv.saveOutput(path);
    var now = brv.readFile(path);
    same = now == last && now.length > 0 ? same + 1 : 0;
    if (same >= 2) return "ok";
    last = now;
  }
  return "unsettled";
}
var n = 1;
while (!brv.fileExists(T + "/done")) {
  var req = T + "/req_" + n;
  if (brv.fileExists(req)) {
    var r = JSON.parse(brv.readFile(req)), answer = "";
    if (r.op == "save") answer = save(r.path, r.settle, r.after);
    else if (r.op == "pair") { save(r.a, false); brv.sleep(1000); save(r.b, false); answer = "ok"; }
    else if (r.op == "shift") answer = brv.exec("__PresenterShift", "", r.a + "|" + r.b + "|" + r.max);
    else if (r.op == "title") { brv.patchInput(key, JSON.stringify({title: r.title})); answer = "ok"; }
    brv.log("res_" + n + " " + answer);
    n++;
  }
  brv.sleep(50);
}
"ok";
"""


class Harness:
    def __init__(self, app, T):
        self.app, self.T, self.n = app, T, 0

    def read(self, tag, seconds):
        end = time.time() + seconds
        while time.time() < end:
            line = self.app.stdout.readline()
            if not line:
                return None
            if line.startswith("[log] " + tag + " "):
                return line[len("[log] " + tag + " "):].strip()
        return None

    def ask(self, **request):
        self.n += 1
        path = os.path.join(self.T, "req_%d" % self.n)
        with open(path + ".tmp", "w") as f:
            json.dump(request, f)
        os.rename(path + ".tmp", path)
        return self.read("res_%d" % self.n, 180)

    def shift(self, a, b, most=400):
        text = self.ask(op="shift", a=a, b=b, max=most) or ""
        return float(text[6:]) if text.startswith("shift=") else None


def http(port, path, method="GET", body=None, headers=None):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=body,
                                     method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=120) as reply:
            return reply.status, reply.read().decode(errors="replace")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode(errors="replace")
    except (urllib.error.URLError, ConnectionError, OSError) as error:
        return None, str(error)


def state(port, key, full=False):
    status, body = http(port, "/prompter/state?input=%s%s" % (key, "&full=1" if full else ""))
    try:
        return json.loads(body).get("state") or {}
    except ValueError:
        return {}


def script_of(port, key):
    return "\n".join(p["t"] for p in state(port, key, True).get("paras", []) if p["k"] == 0)


def tcp_function(tcp, name, key, value):
    return tcp.ask("FUNCTION %s Input=%s&Value=%s" % (name, key, urllib.parse.quote(value, safe="")))


def browser_checks(web, key, harness, T, driver):
    """The page half, in the Chromium started for it (None where this machine
    lacks one: the half is not run, and the check ends as skipped)."""
    if driver is None:
        return True
    from selenium.webdriver.common.by import By
    good = True
    harness.ask(op="title", title=EVIL)
    driver.get("http://127.0.0.1:%d/prompter" % web)
    shown = wait_for(lambda: driver.find_element(By.ID, "title").text == EVIL, 60)
    good &= check("the title shows literally on /prompter", shown,
                  driver.find_element(By.ID, "title").text)
    good &= check("no img element on /prompter",
                  not driver.find_elements(By.TAG_NAME, "img"),
                  len(driver.find_elements(By.TAG_NAME, "img")))

    driver.set_window_size(1280, 720)
    driver.get("http://127.0.0.1:%d/prompter/view?input=%s" % (web, key))
    inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
    built = wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, "#text div"), 60)
    good &= check("the view page built the script", built, inner)

    def settled_shot(path, after=None):
        # With `after`, first until the shot differs from that one; then
        # until two shots in a row are equal: the view's easing has ended.
        driver.save_screenshot(path)
        if after:
            before = open(after, "rb").read()
            end = time.time() + 60
            while open(path, "rb").read() == before and time.time() < end:
                time.sleep(0.1)
                driver.save_screenshot(path)
        last = open(path, "rb").read()
        end = time.time() + 60
        while time.time() < end:
            time.sleep(0.3)
            driver.save_screenshot(path)
            now = open(path, "rb").read()
            if now == last:
                return True
            last = now
        return False

    a, b = os.path.join(T, "view_a.png"), os.path.join(T, "view_b.png")
    settled_shot(a)
    status, _ = http(web, "/prompter/action?input=%s&fn=Scroll&value=1" % key, "POST")
    good &= check("Scroll 1 over the web", status == 200, status)
    settled_shot(b, a)
    # At most 2.5 lines: a larger shift compares only a sliver of rows.
    shift = harness.shift(a, b, 150)
    # 72 px at 1080 lines, 1.15 x line spacing 1.35, at the window's height.
    expected = 72 * inner[1] / 1080 * 1.15 * 1.35
    good &= check("the view page moves one line up (%.1f px expected)" % expected,
                  shift is not None and abs(shift - expected) <= 2, shift)
    return good


def run_check(binary, driver):
    good = True
    with tempfile.TemporaryDirectory() as T:
        if os.environ.get("BRV_KEEP"):  # keep the pictures in that folder to look at them
            T = os.environ["BRV_KEEP"]
            os.makedirs(T, exist_ok=True)
        data = os.path.join(T, "data")
        os.makedirs(data)
        tcp_port, web_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": web_port}}), f)
        script = os.path.join(T, "prompter.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"T": T})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_AUDIO_BACKEND="null")
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset", binary, "--user-data",
               data, "--eval", script, "--eval-wait", "200", "--snapshot",
               os.path.join(T, "s.png"), "--quit-after-snapshot"]
        app = subprocess.Popen(cmd, env=env, cwd=T, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        harness = Harness(app, T)
        try:
            key = harness.read("key", 180)
            if not check("Add Teleprompter added an input", key, key):
                return 1
            tcp = Tcp(tcp_port, timeout=120)
            # Lines unlike each other and wide enough to cross the middle half
            # of the picture that the shift compares.
            pool = ["amber", "quick", "jumps", "over", "lazy", "dogs", "while", "seven", "wizards",
                    "box", "and", "merrily", "hum", "a", "tune"]
            words = [" ".join(pool[(i * k + k * k) % len(pool)] for k in range(1, 6 + i % 3))
                     for i in range(1, 41)]
            lines = "\\n".join(words)
            reply = tcp_function(tcp, "PrompterSetText", key, lines)
            good &= check("PrompterSetText", reply == "FUNCTION OK Completed", reply)
            script_text = "\n".join(words)
            good &= check("the state holds the new script",
                          wait_for(lambda: script_of(web_port, key) == script_text, 30),
                          script_of(web_port, key)[:80])

            # Playing: the countdown, then the position grows and the
            # picture moves up.
            good &= check("PrompterSpeed 60", tcp.ask("FUNCTION PrompterSpeed Input=%s&Value=60" % key)
                          == "FUNCTION OK Completed")
            good &= check("PrompterPlay", tcp.ask("FUNCTION PrompterPlay Input=%s" % key)
                          == "FUNCTION OK Completed")
            print("info countdown left when first asked: %s ms" % state(web_port, key).get("countdown"))
            moving = wait_for(lambda: state(web_port, key).get("pos", 0) > 0.5, 60)
            good &= check("after the countdown the position grows", moving,
                          state(web_port, key).get("pos"))
            a, b = os.path.join(T, "play_a.png"), os.path.join(T, "play_b.png")
            harness.ask(op="pair", a=a, b=b)
            playing_shift = harness.shift(a, b)
            print("info two program pictures 1 s apart while playing: shift %s px" % playing_shift)
            good &= check("the program picture scrolls up while playing",
                          playing_shift is not None and playing_shift > 5, playing_shift)

            # Paused: one line of scrolling is one line height.
            tcp.ask("FUNCTION PrompterPause Input=%s" % key)
            tcp.ask("FUNCTION PrompterTop Input=%s" % key)
            tcp.ask("FUNCTION PrompterScroll Input=%s&Value=3" % key)
            shots = [os.path.join(T, "step_%d.png" % i) for i in range(3)]
            for i, shot in enumerate(shots):
                if i:
                    tcp.ask("FUNCTION PrompterScroll Input=%s&Value=1" % key)
                # The picture is read once the prompter stands where it was sent.
                good &= check("paused at line %d" % (3 + i), wait_for(
                    lambda: abs(state(web_port, key).get("pos", -1) - (3 + i)) < 0.01, 30),
                    state(web_port, key).get("pos"))
                settled = harness.ask(op="save", path=shot, settle=True,
                                      after=shots[i - 1] if i else "")
                good &= check("program picture %d settled" % i, settled == "ok", settled)
            first, second = harness.shift(shots[0], shots[1]), harness.shift(shots[1], shots[2])
            print("info one line of scrolling: %s px, then %s px" % (first, second))
            good &= check("one line moves the picture by one line height (100-118 px at 1080p)",
                          first is not None and 100 <= first <= 118, first)
            good &= check("the next line moves it by the same height within 2 px",
                          first is not None and second is not None and abs(first - second) <= 2,
                          second)

            # Bad paths over TCP: refused alike, the script kept, no hang.
            fifo = os.path.join(T, "pipe")
            os.mkfifo(fifo)
            for path in ("/etc/passwd", "../x.txt", "/dev/zero", fifo):
                started = time.time()
                reply = tcp_function(tcp, "PrompterLoad", key, path)
                good &= check("PrompterLoad %s" % path, reply == "FUNCTION ER Unable to open " + path + FOLDER_RULE,
                              reply)
                pong = tcp.ask("FUNCTION PrompterPause Input=%s" % key)
                print("info PrompterLoad %s and the next reply took %.3f s" % (path, time.time() - started))
                good &= check("the application answers after it", pong == "FUNCTION OK Completed", pong)
            good &= check("the script is unchanged", script_of(web_port, key) == script_text)

            # 20 MB of script: the HTTP body cap and the TCP line cap.
            huge = "x" * (20 * 1024 * 1024)
            status, _ = http(web_port, "/api/", "POST",
                             ("Function=PrompterSetText&Input=%s&Value=%s" % (key, huge)).encode(),
                             {"Content-Type": "application/x-www-form-urlencoded"})
            good &= check("a 20 MB body is refused over HTTP", status != 200, status)
            try:
                big = Tcp(tcp_port, timeout=120)
                big.sock.sendall(("FUNCTION PrompterSetText Input=%s&Value=%s\r\n" % (key, huge)).encode())
                answer = big.line()
            except (SystemExit, OSError) as error:
                answer = "closed: %s" % error
            good &= check("a 20 MB line is refused over TCP", "OK" not in answer, answer[:80])
            good &= check("the script is still unchanged", script_of(web_port, key) == script_text)

            # The hidden functions are unknown to a remote caller.
            sheet = os.path.join(T, "sheet.png")
            reply = tcp.ask("FUNCTION __PresenterSheet Value=%s|0,0,0,0|64|2|%s" % (sheet, shots[0]))
            good &= check("__PresenterSheet over TCP",
                          reply == "FUNCTION ER Function not found: __PresenterSheet", reply)
            good &= check("no sheet was written", not os.path.exists(sheet))

            # The web route.
            status, body = http(web_port, "/prompter/action?input=%s&fn=Speed&value=%%2B10" % key, "POST")
            speed = json.loads(body).get("state", {}).get("speed") if status == 200 else None
            good &= check("Speed +10 over the web", status == 200 and speed == 70, (status, body[:120]))
            status, body = http(web_port, "/prompter/action?input=%s&fn=Load&value=/etc/passwd" % key,
                                "POST")
            good &= check("Load of /etc/passwd over the web", status == 400, (status, body[:120]))
            full = state(web_port, key, True)
            good &= check("the full state holds the old script",
                          script_of(web_port, key) == script_text and "root:" not in json.dumps(full))
            status, body = http(web_port, "/prompter/action?input=%s&fn=Speed&value=inf" % key, "POST")
            good &= check("Speed inf over the web",
                          status == 400 and json.loads(body).get("error") == "Invalid value: inf",
                          (status, body[:120]))
            status, body = http(web_port, "/prompter/action?input=%s&fn=Top" % key, "POST",
                                b"z" * (2 * 1024 * 1024), {"Content-Type": "application/octet-stream"})
            good &= check("a 2 MB body is ignored", status == 200, (status, body[:120]))
            prompters = api_json(web_port).get("prompters", [])
            listed = any((p.get("state") or {}).get("key") == key for p in prompters)
            good &= check("/api/brivane lists the prompter", listed,
                          json.dumps(prompters)[:200])

            good &= browser_checks(web_port, key, harness, T, driver)
            good &= check("the application still runs", app.poll() is None, app.poll())
        finally:
            open(os.path.join(T, "done"), "w").close()
            wait_or_stop(app, 60, stop_group)  # else the session this test started, by its id
    print("PASS" if good else "FAIL")
    return verdict(good)


def main():
    binary = program_argument()
    if not shutil.which("xvfb-run"):
        print("skipped: xvfb-run is not installed")
        return 77
    try:
        driver = browser_for_half("1280,720")
    except chromium_start.DidNotStart as error:
        print("FAIL", error)
        return 1
    try:
        return run_check(binary, driver)
    finally:
        if driver is not None:
            driver.quit()


if __name__ == "__main__":
    sys.exit(main())
