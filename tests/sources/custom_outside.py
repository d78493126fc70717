#!/usr/bin/env python3
"""Checks Custom (Python script) inputs from outside, on the running application.

    python3 tests/sources/custom_outside.py build/brivane

The application starts on an Xvfb of its own (-noreset) with a data folder
and XDG_RUNTIME_DIR in a temporary folder T, free ports, null sound and a
preset holding the colour #204080 ("co") and a Custom input ("fx") that runs
example:invert.py on it with /usr/bin/python3. A harness script reads the
Custom input's picture while this script drives the rest:

- the picture reads 223,191,127; TCP "FUNCTION CustomSet Value=amount=0"
  answers OK and the picture turns 32,64,128; bad values answer ER and
  leave the picture as it is;
- GET /custom lists the input "running" at a rate of at least 80 % of the
  production's drawing rate;
- kill -9 of the child: a new child runs (the host restarts it 3 s after;
  the check waits up to a minute, for a loaded machine);
- the frame file lies in T/run/brivane-custom (mode 700) with mode 600; a
  link planted at the name the file would have in /tmp leaves its victim
  untouched through restarts and quit;
- a preset naming T/evil.py (which would write T/pwned), opened locally and
  answered "No", shows "Script not approved" and starts no child; another
  opened over TCP asks nobody and runs nothing;
- Add Input ▸ Custom (Python) makes an input running copy.py; its card's
  "Custom Settings…" opens the Custom tab, where the port is fed from a
  colour input, Output 2 and the MultiView (drawn while the port shows
  it), the Examples menu switches to invert.py, a port and a control are
  added, and the interpreter setting is emptied."""
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import Tcp, check, free_port, own_ports, program_argument, stop_tree, wait_for  # noqa: E402

SCRIPT = r"""
var T = "%(T)s", r = {};
function rgb(s) { return s.split(",").map(Number); }
function near(s, want) {
  var got = rgb(s);
  return got.length >= 3 && [0, 1, 2].every(function (i) { return Math.abs(got[i] - want[i]) <= 1; });
}
function waitPx(want, ms) {
  var end = Date.now() + ms, seen;
  do { brv.sleep(200); seen = brv.viewPixels("fx", "480,270"); } while (!near(seen, want) && Date.now() < end);
  return seen;
}
function waitFile(name) { while (!brv.fileExists(T + "/" + name)) brv.sleep(100); }
function customState(key) {
  var all = JSON.parse(brv.route("custom") || "[]");
  for (var i = 0; i < all.length; ++i) if (all[i].key == key) return all[i];
  return null;
}
brv.watchView("fx", true);
r.first = waitPx([223, 191, 127], 60000);
brv.log("inverted fps=" + brv.fps());
waitFile("set");
r.afterSet = waitPx([32, 64, 128], 20000);
brv.log("set seen");
waitFile("bad");
brv.sleep(1500);
r.afterBad = brv.viewPixels("fx", "480,270");
brv.log("bad seen fps=" + brv.fps());
waitFile("killed");
r.afterKill = waitPx([32, 64, 128], 20000);
brv.log("kill seen");
waitFile("evil");
brv.answerModal("No", 2500);
r.openLocal = brv.exec("OpenPreset", "", T + "/evil.brvp");
brv.sleep(5000);
r.local = customState("ev");
brv.log("local open done");
waitFile("remote");
brv.answerModal("Yes", 2500);
brv.sleep(5000);
r.remote = customState("ev2");
brv.log("remote done");

// The pages, as an operator uses them. A modal dialog holds the script in
// its event loop until it closes, so each answer is armed before the click
// that opens it: a timer looks for the window every 100 ms.
function waitFor(test, ms) {
  var end = Date.now() + (ms || 30000);
  while (!test() && Date.now() < end) brv.sleep(100);
  return test();
}
function inputs() { return JSON.parse(brv.state()).inputs; }
function byKey(k) { return inputs().filter(function (i) { return i.key == k; })[0]; }
function windowLike(part) {
  return brv.windows().split("|").filter(function (t) { return t.indexOf(part) >= 0; })[0] || "";
}
function whenOpen(title, code, tries) {
  if (tries === undefined) tries = 300;
  if (tries > 0 && !windowLike(title)) {
    brv.later(100, "whenOpen(" + JSON.stringify(title) + ", " + JSON.stringify(code) + ", " + (tries - 1) + ")");
    return;
  }
  eval(code);
}
// pickCombo counts the visible lists of the window in the order the widget
// dump lists them.
function comboIndex(title, name) {
  var lines = brv.dumpWidgets(title, 60).split("\n").filter(function (l) { return /ComboBox '/.test(l); });
  for (var i = 0; i < lines.length; ++i) if (lines[i].indexOf("'" + name + "'") >= 0) return i;
  return -1;
}
function pickText(title, name, text) {
  var n = comboIndex(title, name);
  for (var i = 0; n >= 0 && i < 60; ++i) {
    if (!brv.pickCombo(title, n, i)) return false;
    if (brv.widgetProperty(title, name, "currentText") == text) return true;
  }
  return false;
}
function waitPxOf(key, want, ms) {
  var end = Date.now() + ms, seen;
  do { brv.sleep(200); seen = brv.viewPixels(key, "480,270"); } while (!near(seen, want) && Date.now() < end);
  return seen;
}
function params(key) { return byKey(key).source.params; }
function label(key) { var i = byKey(key); return "Input " + i.number + ": " + i.title; }

var blue = brv.addInput("Colour", '{"colour":"#204080","colourMode":"Colour"}');
var red = brv.addInput("Colour", '{"colour":"#FF0000","colourMode":"Colour"}');
waitFor(function () { return byKey(blue) && byKey(red); });

// 1. Add Input ▸ Custom (Python): the first example at the recommended size.
var count = inputs().length;
brv.openInputSelectModeless("Custom (Python)");
waitFor(function () { return brv.widgetProperty("Input Select", "customScript", "currentText") != ""; });
r.pageTexts = brv.widgetTexts("Input Select");
r.pageScript = brv.widgetProperty("Input Select", "customScript", "currentText");
r.pageSize = brv.widgetProperty("Input Select", "customSize", "currentText");
brv.clickButton("Input Select", "OK");
waitFor(function () { return inputs().length > count; });
var made = inputs()[inputs().length - 1];
r.made = {type: made.type, title: made.title, params: made.source.params};
brv.watchView(made.key, true);
brv.log("page done " + JSON.stringify(r.made));

// 2. The card's "Custom Settings…" opens Input Settings on the Custom tab.
r.menu = brv.inputMenu(made.key, "Custom Settings…");
var title = "";
waitFor(function () {
  title = windowLike(made.title);
  return title && brv.widgetTexts(title).indexOf("Input (in)") >= 0;
}, 60000);
r.tab = brv.widgetTexts(title);
brv.log("tab open " + title);

// 3. The declared port fed from the blue colour: copy.py shows it.
r.pickBlue = pickText(title, "port:video:in", label(blue));
r.assignBlue = params(made.key).assign;
r.copyBlue = waitPxOf(made.key, [32, 64, 128], 30000);

// 4. Examples ▾ ▸ Use invert.py.
brv.capturePopup("", 0, "Use invert.py");
brv.click(title, "Examples");
waitFor(function () { return params(made.key).script == "example:invert.py"; });
r.script = params(made.key).script;
r.invertBlue = waitPxOf(made.key, [223, 191, 127], 30000);

// 5. Output 2, showing the red colour, as the port's source.
brv.exec("SetOutput2", red, "Input");
r.pickOutput2 = pickText(title, "port:video:in", "Output 2");
r.assignOutput2 = params(made.key).assign;
r.invertRed = waitPxOf(made.key, [0, 255, 255], 30000);
brv.log("output 2 done");

// 6. MultiView: drawn while the port shows it, the copy matches it.
brv.exec("CutDirect", red);
brv.capturePopup("", 0, "Use copy.py");
brv.click(title, "Examples");
r.pickMultiView = pickText(title, "port:video:in", "MultiView");
var grid = [];
for (var gy = 30; gy < 540; gy += 60) for (var gx = 40; gx < 960; gx += 80) grid.push(gx + "," + gy);
function agreement() {
  var a = brv.viewPixels(made.key, grid.join(";")).split(";");
  var b = brv.viewPixels("MultiView", grid.join(";")).split(";");
  var same = 0, lit = 0;
  for (var i = 0; i < grid.length; ++i) {
    var p = rgb(a[i]), q = rgb(b[i]);
    if ([0, 1, 2].every(function (c) { return Math.abs(p[c] - q[c]) <= 12; })) same++;
    if (q[0] + q[1] + q[2] > 60) lit++;
  }
  return {same: same, lit: lit, of: grid.length};
}
waitFor(function () { var g = agreement(); return g.lit > 0 && g.same >= 0.6 * g.of; }, 30000);
r.multiView = agreement();
brv.log("multiview done " + JSON.stringify(r.multiView));

// 7. Add Picture Input…: a port of the operator's own, listed with Remove.
whenOpen("Add Picture Input", 'brv.typeInto("Add Picture Input", "picture", "cam2", "return")');
brv.click(title, "Add Picture Input");
waitFor(function () { return brv.widgetTexts(title).indexOf("cam2") >= 0; });
r.ports = params(made.key).ports;
r.tabPorts = brv.widgetTexts(title);

// 8. Edit Controls… ▸ Add Control ▸ OK.
whenOpen("Custom Controls", 'brv.clickButton("Custom Controls", "Add Control"); brv.clickButton("Custom Controls", "OK")');
brv.click(title, "Edit Controls");
waitFor(function () { return brv.widgetTexts(title).indexOf("1 added here") >= 0; });
r.controls = params(made.key).controls;
r.summary = brv.widgetTexts(title);

// 9. Interpreter… emptied: automatic again, and the script runs on.
whenOpen("Python Interpreter", 'brv.typeInto("Python Interpreter", "/usr/bin/python3", "   ", "return")');
brv.click(title, "Interpreter");
waitFor(function () { return !("python" in ((JSON.parse(brv.settings()).ext || {}).custom || {})); });
r.python = ((JSON.parse(brv.settings()).ext || {}).custom || {}).python || "";
waitFor(function () { var s = customState(made.key); return s && s.state == "running"; }, 60000);
r.afterPython = customState(made.key);

// 10. Set up Python… opens its window.
brv.click(title, "Set up Python");
r.setup = waitFor(function () { return windowLike("Set up Python for Custom inputs") != ""; });
brv.closeWindows();
brv.log("pages done");
JSON.stringify(r);
"""


def near(seen, want):
    try:
        got = [int(v) for v in seen.split(",")[:3]]
    except (AttributeError, ValueError):
        return False
    return len(got) == 3 and all(abs(a - b) <= 1 for a, b in zip(got, want))


def preset(inputs):
    return {"format": "Brivane-preset", "state": {"inputs": inputs}}


def custom(key, number, params):
    return {"key": key, "number": number, "title": key, "type": "Custom",
            "source": {"params": params}}


def children(pid):
    found = subprocess.run(["pgrep", "-P", str(pid), "-f", "brv_host.py"], capture_output=True,
                           text=True).stdout.split()
    return sorted(int(p) for p in found)


def app_pid(root):
    """The brivane process below xvfb-run."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % name, "rb") as f:
                first = f.read().split(b"\0")[0]
        except (OSError, IndexError, ValueError):
            continue
        if parent == root and first.endswith(b"brivane"):
            return int(name)
    return 0


def read_until(stream, marker, seconds, out):
    end = time.time() + seconds
    while time.time() < end:
        line = stream.readline()
        if not line:
            return None
        out.append(line)
        if marker in line:
            return line
    return None


def check_pages(r):
    """The steps of the Add Input page and the Custom tab."""
    good = check("Add Input page: the first example at half size",
                 r.get("pageScript") == "Example: copy.py" and
                 r.get("pageSize") == "Half (fast; recommended)",
                 (r.get("pageScript"), r.get("pageSize")))
    good &= check("page names the interpreter", "Python: /usr/bin/python3" in r.get("pageTexts", ""),
                  r.get("pageTexts", "")[-300:])
    want = {"type": "Custom", "title": "Custom - copy",
            "params": {"script": "example:copy.py", "size": "Half"}}
    good &= check("page made one Custom input", r.get("made") == want, r.get("made"))
    tab = r.get("tab", "")
    good &= check("card entry opened the Custom tab", all(t in tab for t in (
        "Inputs of the script", "QLineEdit: Example: copy.py", "declared by the script", "Running")),
        tab[:400])
    good &= check("port fed from the blue input", r.get("pickBlue") and
                  str((r.get("assignBlue") or {}).get("video:in", "")).startswith("in:"),
                  r.get("assignBlue"))
    good &= check("copy.py shows 32,64,128", near(r.get("copyBlue"), (32, 64, 128)), r.get("copyBlue"))
    good &= check("Examples menu: invert.py", r.get("script") == "example:invert.py" and
                  near(r.get("invertBlue"), (223, 191, 127)), (r.get("script"), r.get("invertBlue")))
    good &= check("Output 2 (red) as the source: 0,255,255", r.get("pickOutput2") and
                  r.get("assignOutput2") == {"video:in": "Output 2"} and
                  near(r.get("invertRed"), (0, 255, 255)), (r.get("assignOutput2"), r.get("invertRed")))
    mv = r.get("multiView") or {}
    good &= check("MultiView drawn for the port and copied", r.get("pickMultiView") and
                  mv.get("lit", 0) > 0 and mv.get("same", 0) >= 0.6 * mv.get("of", 1), mv)
    good &= check("Add Picture Input: cam2", r.get("ports") == [{"name": "cam2", "kind": "video"}] and
                  "cam2" in r.get("tabPorts", ""), r.get("ports"))
    good &= check("Edit Controls: control1 stored",
                  r.get("controls") == [{"name": "control1", "type": "knob", "label": "control1",
                                         "group": "", "min": 0, "max": 1, "step": 0, "default": 0}] and
                  "1 controls (0 from the script, 1 added here)" in r.get("summary", ""),
                  r.get("controls"))
    good &= check("Interpreter emptied: automatic, still running",
                  r.get("python") == "" and (r.get("afterPython") or {}).get("state") == "running",
                  (r.get("python"), (r.get("afterPython") or {}).get("state")))
    good &= check("Set up Python window", r.get("setup") is True, r.get("setup"))
    return good


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as T:
        data, run = os.path.join(T, "data"), os.path.join(T, "run")
        os.makedirs(data)
        os.makedirs(run, mode=0o700)
        tcp_port, web_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": web_port},
                       "ext": {"custom": {"python": "/usr/bin/python3"}}}), f)
        for name in ("evil.py", "evil2.py"):
            with open(os.path.join(T, name), "w") as f:
                f.write("open(%r, 'w').write('x')\n" % os.path.join(T, "pwned"))
        with open(os.path.join(T, "fixture.brvp"), "w") as f:
            json.dump(preset([{"key": "co", "number": 1, "title": "Blue", "type": "Colour",
                               "source": {"colour": "#204080"}},
                              dict(custom("fx", 2, {"script": "example:invert.py",
                                                    "assign": {"video:in": "in:co"}}),
                                   state="Running")]), f)
        # A remote caller opens presets below Documents only.
        os.makedirs(os.path.join(T, "Documents"))
        for name, key, script in (("evil.brvp", "ev", "evil.py"), ("Documents/evil2.brvp", "ev2", "evil2.py")):
            with open(os.path.join(T, name), "w") as f:
                json.dump(preset([custom(key, 1, {"script": os.path.join(T, script)})]), f)
        victim = os.path.join(T, "victim")
        with open(victim, "w") as f:
            f.write("keep")
        with open(os.path.join(T, "custom.js"), "w") as f:
            f.write(SCRIPT % {"T": T})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_AUDIO_BACKEND="null",
                   XDG_RUNTIME_DIR=run, HOME=T)
        cmd = ["xvfb-run", "-a", "-s", "-noreset -screen 0 1920x1080x24", binary,
               "--user-data", data, "--eval", os.path.join(T, "custom.js"), "--eval-wait", "500",
               "--snapshot", os.path.join(T, "s.png"), "--quit-after-snapshot",
               os.path.join(T, "fixture.brvp")]
        app = subprocess.Popen(cmd, env=env, cwd=T, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
        out = []
        planted = []
        try:
            line = read_until(app.stdout, "[log] inverted", 150, out)
            if not line:
                raise SystemExit("the Custom input never showed its picture:\n" + "".join(out))
            production_fps = float(line.split("fps=")[1])
            pid = app_pid(app.pid)
            good &= check("one child runs brv_host.py", len(children(pid)) == 1, children(pid))
            # Links where the frame files would lie in the shared temporary folder.
            for n in range(1, 8):
                link = "/tmp/brivane-custom-%d-fx-%d.shm" % (pid, n)
                if not os.path.lexists(link):
                    os.symlink(victim, link)
                    planted.append(link)
            folder = os.path.join(run, "brivane-custom")
            files = [f for f in os.listdir(folder) if f.endswith(".shm")] if os.path.isdir(folder) else []
            good &= check("frame folder mode 700", os.path.isdir(folder) and
                          oct(os.stat(folder).st_mode & 0o777) == "0o700",
                          oct(os.stat(folder).st_mode & 0o777) if os.path.isdir(folder) else "none")
            modes = [oct(os.stat(os.path.join(folder, f)).st_mode & 0o777) for f in files]
            good &= check("frame file mode 600", modes and all(m == "0o600" for m in modes), modes)

            tcp = Tcp(tcp_port)
            reply = tcp.ask("FUNCTION CustomSet Value=amount=0")
            good &= check("TCP CustomSet Value=amount=0", reply.startswith("FUNCTION OK"), reply)
            open(os.path.join(T, "set"), "w").close()
            good &= check("set seen", read_until(app.stdout, "[log] set seen", 60, out) is not None,
                          "")
            for value in ("amount=nan", "amount=1e400", "nosuch=1", "amount=" + "1" * (1 << 20)):
                reply = tcp.ask("FUNCTION CustomSet Value=" + value)
                good &= check("TCP CustomSet Value=%s" % value[:20], reply.startswith("FUNCTION ER"),
                              reply[:120])
            open(os.path.join(T, "bad"), "w").close()
            line = read_until(app.stdout, "[log] bad seen", 60, out) or "fps=0"
            production_fps = float(line.split("fps=")[1])

            def route():
                with urllib.request.urlopen("http://127.0.0.1:%d/custom" % web_port, timeout=10) as r:
                    return json.loads(r.read())
            state = {}

            def rate_ok():
                entry = [e for e in route() if e["key"] == "fx"]
                state["fx"] = entry[0] if entry else {}
                # Driven once per engine frame, it keeps up with what the
                # production draws (on a loaded software renderer it draws less).
                return entry and entry[0]["state"] == "running" and \
                    entry[0]["fps"] >= 0.8 * production_fps
            good &= check("GET /custom: fx running, at least 80 %% of the %.2f fps drawn" % production_fps,
                          wait_for(rate_ok, 30, 0.5),
                          {k: state.get("fx", {}).get(k) for k in ("state", "fps", "error")})

            before = children(pid)
            for child in before:
                os.kill(child, 9)
            started = time.time()
            # The host restarts a script 3 s after it failed; a loaded machine
            # starts the new interpreter later, so the check waits for it.
            renewed = wait_for(lambda: children(pid) and children(pid) != before, 60, 0.1)
            good &= check("a new child after kill -9", renewed,
                          "%s -> %s after %.1f s" % (before, children(pid), time.time() - started))
            open(os.path.join(T, "killed"), "w").close()
            good &= check("picture again after the restart",
                          read_until(app.stdout, "[log] kill seen", 60, out) is not None, "")

            open(os.path.join(T, "evil"), "w").close()
            read_until(app.stdout, "[log] local open done", 60, out)
            good &= check("local open: the question was asked and answered No",
                          any("[modal]" in l and "evil.py" in l for l in out),
                          [l.strip() for l in out if "[modal]" in l])
            good &= check("local open: no child", children(pid) == [], children(pid))
            reply = Tcp(tcp_port).ask("FUNCTION OpenPreset Value=" + os.path.join(T, "Documents", "evil2.brvp"))
            good &= check("TCP OpenPreset of a preset naming evil2.py", reply.startswith("FUNCTION OK"),
                          reply)
            open(os.path.join(T, "remote"), "w").close()
            rest, _ = app.communicate(timeout=420)
            out.append(rest)
            good &= check("remote open: nobody asked", "[modal] none" in rest,
                          [l for l in rest.splitlines() if "[modal]" in l])
        finally:
            if app.poll() is None:
                stop_tree(app)  # the application and its X server, by their process ids
            with open(victim) as f:
                kept = f.read()
            for link in planted:
                os.unlink(link)
        result = None
        for line in "".join(out).splitlines():
            if line.startswith("[eval] "):
                result = json.loads(line[len("[eval] "):])
        if result is None:
            raise SystemExit("no result from the script:\n" + "".join(out)[-4000:])
        good &= check("invert example on #204080 reads 223,191,127",
                      near(result["first"], (223, 191, 127)), result["first"])
        good &= check("amount=0 shows 32,64,128", near(result["afterSet"], (32, 64, 128)),
                      result["afterSet"])
        good &= check("bad values left the picture", result["afterBad"] == result["afterSet"],
                      result["afterBad"])
        for name in ("local", "remote"):
            entry = result[name] or {}
            good &= check("%s open: Script not approved" % name,
                          entry.get("error") == "Script not approved",
                          {k: entry.get(k) for k in ("state", "error")})
        good &= check_pages(result)
        good &= check("no T/pwned", not os.path.exists(os.path.join(T, "pwned")), "")
        good &= check("the victim of the planted links is untouched", kept == "keep", kept)
        if not good:
            print("".join(out)[-6000:])
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
