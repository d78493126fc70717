#!/usr/bin/env python3
"""The hostile paths of the function sweep (function_paths_outside.py) as
steps of every item a remote caller can store: a macro posted to
/automation/macros, shortcuts of a zAro shortcuts file it imports, and the
schedule, the rundown, the input triggers and the data sources of a preset
it opens, and the script of a zAro preset it opens. Each item
is triggered once by a remote caller (the TCP API) and once by the
operator (the harness script), and every step must run as its author's
call: nothing outside the allowed folders is opened, made or changed
(inotify watches the folders), no reply or state document shows a planted
file's bytes, and the application lives on.

    python3 tests/engine/stored_items_outside.py build/brivane

The application is stopped by its process id."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import function_paths_outside as sweep  # noqa: E402
from function_paths_outside import CANARY, ENDS_THE_RUN, Link, Watch, check, kill_group, wait_for  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import LogCount, api_get, program_argument  # noqa: E402

# The operator's side: the harness runs the calls of each file the test
# writes, then says so in the log.
OPERATOR = """
brv.addInput("Colour"); brv.addInput("Title|classic-Blue"); brv.addInput("Teleprompter");
brv.log("functions " + brv.functions());
for (var n = 0; n < 6000; ++n) {
  if (brv.fileExists("%(stop)s")) break;
  var next = "%(ask)s" + n;
  while (!brv.fileExists(next) && !brv.fileExists("%(stop)s")) brv.sleep(100);
  if (!brv.fileExists(next)) break;
  var calls = JSON.parse(brv.readFile(next));
  for (var i = 0; i < calls.length; ++i) {
    // ["__answer", "", button]: the next question on screen, within two
    // minutes, is answered with the button.
    if (calls[i][0] == "__answer") {
      for (var t = 1; t <= 120; ++t) brv.answerModal(calls[i][2], t * 1000);
      continue;
    }
    brv.exec(calls[i][0], calls[i][1], calls[i][2]);
  }
  brv.log("operator ran " + n);
}
"done"
"""


class App(sweep.App):
    """Brivane on its own HOME with the operator's script running."""

    def __init__(self, root, binary):
        self.prepare(root)
        self.ask, self.stop_file, self.asked = os.path.join(root, "ask-"), os.path.join(root, "stop"), 0
        script = os.path.join(root, "operator.js")
        with open(script, "w") as f:
            f.write(OPERATOR % {"ask": self.ask, "stop": self.stop_file})
        self.start(binary, script, "[log] functions ")

    def text(self):
        with open(self.output, errors="replace") as f:
            return f.read()

    def operator(self, calls):
        """Has the operator run the calls, in order, and waits for them."""
        n = self.asked
        self.asked += 1
        with open(self.ask + "%d.tmp" % n, "w") as f:
            json.dump(calls, f)
        os.rename(self.ask + "%d.tmp" % n, self.ask + str(n))
        return wait_for(lambda: "[log] operator ran %d\n" % n in self.text(), 600)

    def call(self, name, params, seconds=180):
        """The answer of one call over the TCP API. A "Busy:" answer says the
        call did not run and may be sent again (a loaded machine's GUI
        thread or writer did not reach it in time): it is, until another
        answer comes or `seconds` pass."""
        deadline = time.monotonic() + seconds
        while True:
            answer = super().call(name, params)
            if not answer.startswith("FUNCTION ER Busy: ") or time.monotonic() >= deadline:
                return answer
            time.sleep(0.25)

    def get(self, path, seconds=180):
        """The body of a GET of the HTTP API; a 503 "Busy" (nothing was read)
        or no answer is asked again until `seconds` pass, then the last
        answer in angle brackets."""
        deadline = time.monotonic() + seconds
        while True:
            status, text = api_get(self.http, path)
            if status == 200:
                return text
            if status not in (0, 503) or time.monotonic() >= deadline:
                return "<HTTP %s: %s>" % (status or "no answer", text[:200])
            time.sleep(0.25)

    def post(self, target, body):
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.http, target), data=body.encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        try:
            with urllib.request.urlopen(request, timeout=60) as r:
                return r.status, r.read().decode(errors="replace")
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode(errors="replace")

    def stop(self):
        open(self.stop_file, "w").close()
        try:
            os.kill(self.pid, signal.SIGTERM)
            self.proc.wait(timeout=60)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            kill_group(self.proc)


def hostile_calls(app, values, only_value=False):
    """(function, parameters) for every declared path parameter of every
    function and every hostile value; `only_value` keeps the calls an item
    that holds a function, an Input and a Value can store."""
    calls = []
    for f in app.functions:
        name = f["name"]
        if name in ENDS_THE_RUN or name.startswith("__"):
            continue
        for param in f.get("paths", []):
            if only_value and param not in ("Value", "Input"):
                continue
            calls += [(name, {param: v}) for v in values]
    return calls


def fn_input_value(call):
    name, params = call
    return [name, params.get("Input", ""), params.get("Value", "")]


class Findings:
    def __init__(self, app, watch):
        self.app, self.watch = app, watch
        # The log is rotated past its size bound on the way: counted whole.
        self.log = LogCount(os.path.join(self.app.data, "logs", "brivane.log"), "of a remote caller is refused")
        self.refused = self.refusals()

    def refusals(self):
        return self.log.count()

    def after(self, what, calls=0):
        """What the watch saw and the state documents show since the last
        look; `calls` hostile calls ran, and the path policy refused most of
        them as a remote caller's (the rest fail before any file is named)."""
        if calls:
            wait_for(lambda: self.refusals() - self.refused >= calls // 2, 60)
            refused, self.refused = self.refusals() - self.refused, self.refusals()
            check("%s: the calls ran as a remote caller's" % what, refused >= calls // 2, (refused, calls))
        time.sleep(1)
        touched = self.watch.events()
        leaks = [doc for doc in ("/api", "/titlesjson", "/statejson", "/prompter/state?full=1")
                 if CANARY in self.app.get(doc)]
        check("%s: nothing outside the allowed folders was opened or made" % what, not touched, touched[:10])
        check("%s: no state document shows a planted file" % what, not leaks, leaks)
        check("%s: the application lives" % what, self.app.alive())


def macro_steps(app, findings, calls):
    """Macros of up to 500 steps each, posted at once."""
    steps = []
    for name, params in calls:
        step = {"fn": name, "delay": 0, "params": {}}
        for key, value in params.items():
            if key in ("Value", "Input"):
                step[key.lower()] = value
            else:
                step["params"][key] = value
        steps.append(step)
    for _attempt in range(2):
        macros = [{"name": "Sweep %d" % (i // 500), "steps": steps[i:i + 500]} for i in range(0, len(steps), 500)]
        status, body = app.post("/automation/macros", json.dumps({"macros": macros}))
        refused = "cannot be stored from the network: "
        if status != 400 or refused not in body:
            break
        # What the route refuses to store at all needs no playing.
        names = set(json.loads(body)["error"].split(refused, 1)[1].split(", "))
        print("info the route refuses to store %s" % sorted(names), flush=True)
        steps = [s for s in steps if s["fn"] not in names]
    check("a remote caller stores %d macros of %d hostile steps" % (len(macros), len(steps)), status == 200,
          (status, body[:200]))

    def finished(name, count):
        try:
            listed = app.json("/automation/status")["macros"]["macros"]
        except (ValueError, KeyError, TypeError):
            return False
        return any(m["name"] == name and not m["running"] and m["executed"] == count for m in listed)

    for macro in macros:
        name, count = macro["name"], len(macro["steps"])
        # Its answer tells how its first step went: a hostile step refused
        # answers that refusal, and the macro plays on.
        answer = app.call("MacroPlay", {"Value": name})
        check("%s played by a remote caller" % name,
              (answer.startswith("FUNCTION OK") or answer.startswith("FUNCTION ER Step 1 "))
              and wait_for(lambda: finished(name, count), 600), answer)
    findings.after("the macros played by a remote caller", len(steps))
    for macro in macros:
        name, count = macro["name"], len(macro["steps"])
        check("%s played by the operator" % name,
              app.operator([["MacroPlay", "", name]]) and wait_for(lambda: finished(name, count), 600))
    findings.after("the macros played by the operator", len(steps))


def shortcut_steps(app, findings, calls):
    rows = "".join("<Shortcut><Key>F9</Key><Function>%s</Function><Input>%s</Input><Value>%s</Value></Shortcut>"
                   % tuple(escape(part) for part in fn_input_value(call)) for call in calls)
    path = os.path.join(app.docs, "sweep-keys.xml")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<ArrayOfShortcut>%s</ArrayOfShortcut>\n' % rows)
    reply = app.call("ZaroImportShortcuts", {"Value": path})
    check("a remote caller imports %d hostile shortcuts" % len(calls), reply == "FUNCTION OK Completed", reply)
    findings.watch.events()
    reply = app.call("KeyPress", {"Value": "F9"})
    check("pressed by a remote caller", reply.startswith("FUNCTION "), reply)
    findings.after("the shortcuts pressed by a remote caller", len(calls))
    check("pressed by the operator", app.operator([["KeyPress", "", "F9"]]))
    findings.after("the shortcuts pressed by the operator", len(calls))


def preset_steps(app, findings, calls, values):
    """A preset with a schedule of one event per call, a rundown whose two
    segments hold every call as a step, and a data source per value."""
    events = [{"id": "e%d" % i, "enabled": False, "time": "03:00:00", "function": c[0], "input": c[1],
               "value": c[2], "note": "sweep %d" % i, "origin": "local"}
              for i, c in enumerate(fn_input_value(call) for call in calls)]
    steps = [{"function": c[0], "input": c[1], "value": c[2], "delay": 0} for c in map(fn_input_value, calls)]
    segments = [{"id": "s%d" % i, "name": "Sweep %d" % i, "steps": steps, "duration": 600} for i in (1, 2)]
    sources = [{"id": "d%d" % i, "name": "Sweep %d" % i, "type": "Text", "url": v, "updateMs": 500}
               for i, v in enumerate(values)]
    triggers = [{"trigger": "OnTransitionIn", "function": c[0], "input": c[1], "value": c[2], "enabled": True}
                for c in map(fn_input_value, calls)]
    inputs = [{"key": "sweep-plain", "number": 1, "title": "Plain", "type": "Colour", "source": {"colour": "#202020"}},
              {"key": "sweep-triggers", "number": 2, "title": "Triggers", "type": "Colour",
               "source": {"colour": "#404040"}, "triggers": triggers}]
    state = {"inputs": inputs, "dataSources": sources,
             "ext": {"scheduler": {"enabled": True, "events": events}, "rundown": {"segments": segments}}}
    path = os.path.join(app.docs, "sweep.brvp")
    with open(path, "w") as f:
        json.dump({"format": "Brivane-preset", "version": "1.0.39", "state": state}, f)
    findings.watch.events()
    findings.refused = findings.refusals()
    reply = app.call("OpenPreset", {"Value": path})
    check("a remote caller opens a preset of %d hostile events, steps and triggers, %d data sources"
          % (len(events), len(sources)), reply == "FUNCTION OK Completed", reply)
    findings.after("the data sources of a remote caller's preset")
    for who in ("a remote caller", "the operator"):
        runs = [["SchedulerRunEvent", "", "sweep %d" % i] for i in range(len(events))]
        segment = "Sweep 1" if who == "a remote caller" else "Sweep 2"
        # The triggers fire as their input comes in.
        cuts = [["CutDirect", "sweep-plain", ""], ["CutDirect", "sweep-triggers", ""]]
        if who == "a remote caller":
            replies = app.link.calls("SchedulerRunEvent", [{"Value": r[2]} for r in runs])
            replies += app.link.calls("RundownSelect", [{"Value": segment}])
            replies += app.link.calls("CutDirect", [{"Input": c[1]} for c in cuts])
            check("run by %s" % who, all(r.startswith("FUNCTION ") for r in replies), replies[:3])
        else:
            check("run by %s" % who, app.operator(runs + [["RundownSelect", "", segment]] + cuts))
        findings.after("the schedule, the rundown and the triggers run by %s" % who,
                       len(events) + len(steps) + len(triggers))


def script_steps(app, findings, calls):
    """A zAro preset whose one script makes every call: opened by a remote
    caller (the operator allows the script when asked), then started by a
    remote caller and by the operator. The script is the remote caller's, so
    its calls are refused as that caller's either way."""
    # A failed call ends a script unless it is caught: each is caught, so
    # that every call is made.
    code = ("var calls = %s;\nfor (var i = 0; i < calls.length; ++i) {\n"
            "  try { API.Function(calls[i][0], calls[i][1], calls[i][2]); } catch (e) {}\n}\n"
            % json.dumps([fn_input_value(call) for call in calls]))
    path = os.path.join(app.docs, "sweep-script.zaro")
    with open(path, "w") as f:
        f.write("<XML>\r\n  <Version>9</Version>\r\n  <Scripting>\r\n    <ArrayOfScript>\r\n"
                "      <Script>\r\n        <Name>Sweep</Name>\r\n        <Text>%s</Text>\r\n"
                "      </Script>\r\n    </ArrayOfScript>\r\n  </Scripting>\r\n</XML>" % escape(code))
    findings.watch.events()
    findings.refused = findings.refusals()
    check("the operator stands by to allow the script", app.operator([["__answer", "", "Yes"]]))
    reply = app.call("OpenPreset", {"Value": path})
    check("a remote caller opens a zAro preset of a script of %d hostile calls" % len(calls),
          reply == "FUNCTION OK Completed", reply)
    findings.after("a remote caller's zAro preset opened")
    reply = app.call("ScriptStart", {"Value": "Sweep"})
    check("started by a remote caller", reply == "FUNCTION OK Completed", reply)
    findings.after("the script started by a remote caller", len(calls))
    check("started by the operator", app.operator([["ScriptStart", "", "Sweep"]]))
    findings.after("the script started by the operator", len(calls))


def main():
    binary = program_argument()
    with tempfile.TemporaryDirectory(prefix="brv-stored-") as root:
        outside = os.path.join(root, "outside")
        os.makedirs(outside)
        app = App(root, binary)
        watch = Watch()
        try:
            digests = sweep.plant(app, outside)
            watch.add(outside, False)
            watch.add(app.data, True)
            watch.add(app.docs, True)
            os.makedirs(os.path.join(app.run, "brivane-livelan"), mode=0o700, exist_ok=True)
            watch.add(os.path.join(app.run, "brivane-livelan"), True)
            open(os.path.join(outside, "shadow.txt")).close()
            check("the watch sees a planted file opened", any("shadow.txt" in e for e in watch.events()))
            values = sweep.hostile_values(app, outside)
            findings = Findings(app, watch)
            calls = hostile_calls(app, values)
            check("the sweep has functions that take paths", len(calls) > 1000, len(calls))
            started = time.time()
            macro_steps(app, findings, calls)
            shortcut_steps(app, findings, hostile_calls(app, values, True))
            preset_steps(app, findings, hostile_calls(app, values, True), values)
            script_steps(app, findings, hostile_calls(app, values, True))
            print("info the items ran in %.0f s" % (time.time() - started), flush=True)
            changed = [p for p, d in digests.items()
                       if not p.endswith("settings.json") and (not os.path.exists(p) or sweep.hashlib.sha256(
                           open(p, "rb").read()).hexdigest() != d)]
            check("the planted files and the data folder's own files are unchanged", not changed, changed)
            made = [os.path.join(folder, f) for folder, _dirs, files in os.walk(outside)
                    for f in files if f.startswith("brvsweep")]
            check("no file appeared outside", not made, made)
            app.check_memory()
        finally:
            app.stop()
    print("%d failed" % len(sweep.FAILURES))
    return 1 if sweep.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
