#!/usr/bin/python3
"""Checks the remote scorekeeper and the Scoreboard Controller from outside.

    /usr/bin/python3 tests/show/scoreboard/scoreboard_web_outside.py build/brivane

The application starts under its own Xvfb with a fresh data folder and free
ports in settings.json. With curl: without scoreboards /scoreboard/state
answers {"error":"No Scoreboard input","inputs":[],"state":null}. The
harness script opens the "scoreboard" window and clicks its "Add
Scoreboard" button; a POST of fn=HomeAdd&value=2 then answers 200 with "ok"
true and home score 2, /api/brivane lists the scoreboard under
"scoreboards", the same POST with a foreign Origin gets 403 and leaves the
score at 2, and a GET of the action gets 405. The key "Q" in the controller
takes the home score to 1 and "3" to 4. The controller is pictured for
every sport (the pictures differ).

In headless Chromium the page shows 9.9 for 9,900 ms and 59.9 for 59,900 ms
counting down, the clock turns red at 0, the chooser is hidden with one
scoreboard and shown with two, and a home team named
<img src=x onerror=alert(1)> with the colour red;background:url(//x) shows
its name literally, with no img element, no background and no alert."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
import chromium_start  # noqa: E402
from outside_kit import (browser_for_half, api_json, check, free_port, own_ports, program_argument,  # noqa: E402
                         stop_group, verdict, wait_for, wait_or_stop)

EVIL = "<img src=x onerror=alert(1)>"
EVIL_COLOUR = "red;background:url(//x)"
SPORTS = ["Generic", "Football", "Basketball", "Ice Hockey", "Volleyball", "Tennis", "Handball",
          "Esports"]

SCRIPT = r"""
var T = "%(T)s";
function boards() {
  var keys = [], inputs = JSON.parse(brv.state()).inputs;
  for (var i = 0; i < inputs.length; ++i) if (inputs[i].type == "Scoreboard") keys.push(inputs[i].key);
  return keys;
}
brv.log("ready 1");
var n = 1;
while (!brv.fileExists(T + "/done")) {
  var req = T + "/req_" + n;
  if (brv.fileExists(req)) {
    var r = JSON.parse(brv.readFile(req)), answer = "";
    if (r.op == "add") {
      var had = boards().length;
      brv.openDialog("scoreboard");
      brv.sleep(300);
      brv.clickButton("Scoreboard Controller", "Add Scoreboard");
      var until = Date.now() + 60000;
      while (boards().length == had && Date.now() < until) brv.sleep(100);
      answer = boards()[boards().length - 1] || "";
    } else if (r.op == "key") {
      answer = brv.key("Scoreboard Controller", r.key) ? "ok" : "no window";
    } else if (r.op == "snap") {
      // Once the controller shows the sport (a loaded machine refreshes late).
      var until = Date.now() + 30000;
      while (brv.widgetTexts("Scoreboard Controller").indexOf("QLabel: " + r.label + "  ") < 0 &&
             Date.now() < until) brv.sleep(100);
      answer = brv.snapshotWindow("Scoreboard Controller", r.path) ? "ok" : "failed";
    } else if (r.op == "patch") {
      brv.patchInput(r.input, r.patch);
      answer = "ok";
    }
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


def curl(port, path, *args):
    """(status, body) of one request made by curl."""
    out = subprocess.run(["curl", "-s", "-m", "120", "-w", "\n%{http_code}"] + list(args) +
                         ["http://127.0.0.1:%d%s" % (port, path)],
                         capture_output=True, text=True)
    body, _, status = out.stdout.rpartition("\n")
    return int(status or 0), body


def home_score(port, key):
    status, body = curl(port, "/scoreboard/state?input=" + key)
    try:
        return json.loads(body)["state"]["home"]["score"]
    except (ValueError, KeyError, TypeError):
        return None


def browser_checks(web, key, harness, driver):
    """The page half, in the Chromium started for it (None where this machine
    lacks one: the half is not run, and the check ends as skipped)."""
    if driver is None:
        return True
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.common.by import By
    good = True
    driver.get("http://127.0.0.1:%d/scoreboard" % web)
    online = wait_for(lambda: driver.find_element(By.ID, "conn").text == "Online", 60)
    good &= check("the page is online", online, driver.find_element(By.ID, "conn").text)
    texts = driver.execute_script(
        "return [fmt(9900, true, true), fmt(59900, true, true), fmt(60000, true, true),"
        " fmt(0, true, true), fmtShot(4900)]")
    good &= check("9.9 at 9,900 ms and 59.9 at 59,900 ms", texts == ["9.9", "59.9", "1:00",
                                                                     "0.0", "4.9"], texts)
    good &= check("one scoreboard: no chooser",
                  wait_for(lambda: not driver.find_element(By.ID, "sel").is_displayed(), 30))

    curl(web, "/scoreboard/action?fn=SetSport&value=Basketball&input=" + key, "-X", "POST")
    curl(web, "/scoreboard/action?fn=ClockSet&value=0:00&input=" + key, "-X", "POST")
    red = wait_for(lambda: "zero" in driver.find_element(By.ID, "clock").get_attribute("class"),
                   30)
    good &= check("the clock turns red at 0", red,
                  driver.find_element(By.ID, "clock").get_attribute("class"))
    colour = driver.execute_script(
        "return getComputedStyle(document.getElementById('clock')).color")
    good &= check("in #FF3B30", colour == "rgb(255, 59, 48)", colour)

    patch = json.dumps({"source": {"params": {"home": {"name": EVIL, "colour": EVIL_COLOUR}}}})
    harness.ask(op="patch", input=key, patch=patch)

    def name_bar():
        return driver.find_element(By.CSS_SELECTOR, "#home .tname")
    shown = wait_for(lambda: name_bar().get_attribute("textContent") == EVIL, 60)
    good &= check("the hostile name shows literally", shown,
                  name_bar().get_attribute("textContent"))
    images = driver.find_elements(By.TAG_NAME, "img")
    good &= check("no img element", not images, len(images))
    style = driver.execute_script(
        "var s = getComputedStyle(document.querySelector('#home .tname'));"
        "return [s.backgroundColor, s.backgroundImage, document.querySelector('#home .tname')"
        ".getAttribute('style') || '']")
    good &= check("no background from the colour",
                  style[0] == "rgba(0, 0, 0, 0)" and style[1] == "none" and "url" not in style[2],
                  style)
    try:
        text = driver.switch_to.alert.text
        good &= check("no alert", False, text)
    except NoAlertPresentException:
        good &= check("no alert", True)

    second = harness.ask(op="add")
    shown = wait_for(lambda: driver.find_element(By.ID, "sel").is_displayed() and
                     len(driver.find_elements(By.CSS_SELECTOR, "#sel option")) == 2, 30)
    good &= check("two scoreboards: the chooser shows both", shown and second,
                  [o.text for o in driver.find_elements(By.CSS_SELECTOR, "#sel option")])
    return good


def run_check(binary, driver):
    good = True
    with tempfile.TemporaryDirectory() as T:
        if os.environ.get("BRV_KEEP"):  # keep the pictures in that folder to look at them
            T = os.environ["BRV_KEEP"]
            os.makedirs(T, exist_ok=True)
        data = os.path.join(T, "data")
        os.makedirs(data)
        tcp_port, web = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": web}}), f)
        script = os.path.join(T, "scoreboard.js")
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
            if not check("the harness runs", harness.read("ready", 180)):
                return 1
            answered = wait_for(lambda: curl(web, "/scoreboard/state")[0] == 200, 60)
            status, body = curl(web, "/scoreboard/state")
            good &= check("no scoreboard: the state says so", answered and body ==
                          '{"error":"No Scoreboard input","inputs":[],"state":null}', (status, body))

            key = harness.ask(op="add")
            if not check("Add Scoreboard added an input", key, key):
                return 1
            status, body = curl(web, "/scoreboard/action?fn=HomeAdd&value=2", "-X", "POST")
            try:
                doc = json.loads(body)
            except ValueError:
                doc = {}
            good &= check("HomeAdd 2 over the web", status == 200 and doc.get("ok") is True and
                          doc.get("state", {}).get("home", {}).get("score") == 2, (status, body[:160]))
            listed = [s.get("state", {}).get("key")
                      for s in api_json(web, get=lambda p: curl(web, p)).get("scoreboards", [])]
            good &= check("/api/brivane lists the scoreboard", key in listed, listed)
            status, body = curl(web, "/scoreboard/action?fn=HomeAdd&value=2", "-X", "POST",
                                "-H", "Origin: http://evil.example")
            good &= check("a foreign Origin is refused", status == 403, (status, body[:80]))
            good &= check("and the score stays 2", home_score(web, key) == 2, home_score(web, key))
            status, body = curl(web, "/scoreboard/action")
            good &= check("GET of the action", status == 405 and json.loads(body or "{}") ==
                          {"ok": False, "error": "Use POST"}, (status, body))

            good &= check("key Q", harness.ask(op="key", key="Q") == "ok")
            good &= check("Q takes the home score to 1",
                          wait_for(lambda: home_score(web, key) == 1, 30), home_score(web, key))
            good &= check("key 3", harness.ask(op="key", key="3") == "ok")
            good &= check("3 takes it to 4", wait_for(lambda: home_score(web, key) == 4, 30),
                          home_score(web, key))

            pictures = []
            for sport in SPORTS:
                status, body = curl(web, "/scoreboard/action?fn=SetSport&value=%s&input=%s" %
                                    (sport.replace(" ", "%20"), key), "-X", "POST")
                path = os.path.join(T, "controller_%s.png" % sport.replace(" ", "_"))
                label = "Football / Soccer" if sport == "Football" else sport
                answer = harness.ask(op="snap", path=path, label=label)
                ok = status == 200 and answer == "ok" and os.path.exists(path)
                good &= check("the controller pictured for %s" % sport, ok, (status, answer))
                if ok:
                    pictures.append(open(path, "rb").read())
            good &= check("each sport's controller looks different",
                          len(set(pictures)) == len(SPORTS), len(set(pictures)))

            good &= browser_checks(web, key, harness, driver)
            good &= check("the application still runs", app.poll() is None, app.poll())
        finally:
            open(os.path.join(T, "done"), "w").close()
            wait_or_stop(app, 60, stop_group)  # else the session this test started, by its id
    print("PASS" if good else "FAIL")
    return verdict(good)


def main():
    binary = program_argument()
    if not shutil.which("xvfb-run") or not shutil.which("curl"):
        print("skipped: xvfb-run and curl are needed")
        return 77
    try:
        driver = browser_for_half("1024,900")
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
