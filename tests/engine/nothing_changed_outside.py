#!/usr/bin/env python3
"""Every named function of the running application, called by a controller
(the TCP API) on an input it cannot act on (a Colour input) and with a
Value that does not read as a number: a call that changed nothing is never
answered "OK Completed". The state documents (the XML of the TCP API and
/statejson) are read before and after each call; where they are the same,
the answer must say "Nothing changed: ..." or be a refusal ("ER ...").
A call whose documents did not change is made once more in the
application itself (its harness script) on a Colour input, where the whole
production and the settings are compared: one that changed them there
changed what the documents do not show.

Functions that act on what the documents do not show (a window, a file,
the log) are listed below with what they change, and so are those that start
a transition, whose end the documents show later. Each call meets a Colour
input as it is made, with program and preview on two Blank inputs. The
output's first check is that no function name is registered by two owners.

    python3 tests/engine/nothing_changed_outside.py build/brivane [--part K/N]

With --part K/N the check calls the K-th of N runs of the function names,
in their alphabetical order, each in an application of its own; the
outputs, windows and OSC switches met twice belong to the last part. The
application is stopped by its process id."""
import json
import os
import re
import socket
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from function_paths_outside import App, ENDS_THE_RUN  # noqa: E402
from outside_kit import check, program_argument  # noqa: E402

FAILURES = []

# What a call of these changes lies outside the state documents.
OUTSIDE = (
    (r".*ShowHide", "shows or hides a window"),
    (r"CommandPalette", "opens the command palette"),
    (r"StudioClockFullscreen", "shows the studio clock on a screen"),
    (r"ActivatorRefresh", "sends every activator's value to the controllers again"),
    (r"Snapshot|SnapshotInput|PresetSnapshot|ListExport|AsRunExport.*", "writes a file"),
    (r"WriteDurationToRecordingLog|AddMarker", "writes a line of the recording log or a marker"),
    (r"ResetInput", "reads the input's source again"),
    (r"InputPreviewShow", "opens the input's preview window"),
    (r"\w+(?:Un)?MuteSelf", "keeps Brivane's microphone muted or not for the meeting client"),
    (r"CallChatSend", "writes a line into the Call Manager's chat"),
    (r"Loudness(?:Reset|Pause|Resume)", "resets, pauses or resumes the loudness measurement"),
    (r"AsRunLogClear", "clears what the As-Run Log holds"),
    (r"MacroRecordStop", "ends the macro recording the call before it began"),
    (r"NetworkTest", "runs a network test"),
    (r"VstScan|VstDump", "scans the plug-in folders or reports the plug-in host's state"),
    (r"(?:StartStop|Stop)(?:NDI|OMT)Output", "turns the NDI or OMT outputs on or off, which the output status holds"),
    (r"DeckLinkCaptionClear", "drops the caption lines a refused DeckLinkCaption kept for the teletext page"),
    (r"UnfreezeOutput", "ends the freeze an earlier FreezeOutput set off, which lands once its picture has "
                        "loaded, after the calls that follow it on a busy machine: the freeze tests follow it"),
)

# These start a transition, an overlay's "in" or a volume's fade, whose
# end the documents show later, and one called while another runs waits
# its turn: the switching tests follow them through their frames. A freeze
# cuts to its Freeze Frame once the new picture has loaded, later still on
# a busy machine: the freeze tests follow it.
TIMED = re.compile(r"(?:%s|QuickPlay|Stinger\d|Transition\d|(?:Preview)?OverlayInput\d(?:In|Last)?"
                   r"|FreezeOutput(?:Toggle)?|Set(?:Bus[A-G]|Master)?VolumeFade)"
                   % "|".join(("Fade", "Zoom", "Wipe", "Slide", "Fly", "CrossZoom", "FlyRotate", "Cube",
                               "CubeZoom", "VerticalWipe", "VerticalSlide", "Merge", "WipeReverse",
                               "SlideReverse", "VerticalWipeReverse", "VerticalSlideReverse", "BarnDoor",
                               "RollerDoor", "AlphaFade")))


class Outside:
    """The names of OUTSIDE, and the TIMED ones."""

    def __contains__(self, name):
        return TIMED.fullmatch(name) is not None or any(re.fullmatch(pattern, name) for pattern, _ in OUTSIDE)


ACTS_OUTSIDE_THE_DOCUMENTS = Outside()

# Functions that still answer "OK Completed" on such a call while the
# documents show no change: each is to be mended and taken off; a function
# that joins them fails the check, and one that now says so is named in the
# output.
STILL_SILENT = set()

# Functions that act on outputs and windows, each called twice in a row,
# in this order, with nothing running and no fullscreen open at first: the
# second call finds what the first left (a window open or closed, an output
# stopped) and, where the documents show no change, must say so.
TWICE = (
    ("FullscreenOff", {}),
    ("FullscreenOn", {"Value": "1"}),
    ("FullscreenOff", {"Value": "1"}),
    ("Fullscreen", {"Value": "1"}),
    ("Fullscreen", {"Value": "1"}),
    ("StopExternal", {}),
    ("StopVirtualCamera", {"Value": "1"}),
    ("StopStreaming", {}),
    ("StopSRTOutput", {}),
    ("StopRecording", {}),
    ("StopZiredAvazoz", {}),
)

# OSC's own switches, each sent twice in a row, in this order, with nothing
# running and no fade to black at first: the second finds the state the
# address asks for, and its sender is told "Nothing changed: ..." (or a
# refusal) in a /brv/error, as OSC answers a function that changed nothing.
OSC_TWICE = (
    ("/brv/recording", 0),
    ("/brv/streaming", 0),
    ("/brv/external", 0),
    ("/brv/ziredavazoz", 0),
    ("/brv/ftb", 0),
    ("/brv/ftb", 1),
    ("/brv/ftb", 0),
)

# Run-time figures that move between two reads whatever a call does.
MOVING = re.compile(r'"(?:fps|renderFps|cpu|time|uptime|clock)"\s*:\s*[^,}\]]+')


def state(app):
    """The XML state document and /statejson, as one text."""
    app.link.sock.sendall(b"XML\r\n")
    head = app.link.line()
    size = int(head.split()[1])
    while len(app.link.buffer) < size:
        chunk = app.link.sock.recv(1 << 16)
        if not chunk:
            raise ConnectionError("closed")
        app.link.buffer += chunk
    xml, app.link.buffer = app.link.buffer[:size], app.link.buffer[size:]
    return xml.decode(errors="replace") + MOVING.sub("", app.get("/statejson"))


def colour_key(app):
    """The key of the production's Colour input, made again when a call
    removed it."""
    for item in app.json("/statejson").get("inputs", []):
        if item.get("type") == "Colour":
            return item["key"]
    app.call("AddInput", {"Value": "Colour"})
    return colour_key(app)


def told(answer):
    """Whether an answer says that the call did nothing or was refused."""
    return answer.startswith("FUNCTION ER ") or answer.startswith("FUNCTION OK Nothing changed: ")


def quiet_state(app, before, changes=3.0, quiet=0.5, seconds=30.0):
    """After a call that starts something timed: the state once it has
    shown what the call set off (it differs from `before`, within `changes`
    seconds) and then stays the same for `quiet` seconds (within
    `seconds`), so that the next call is judged on a settled program."""
    now = settled_state(app, before, changes)
    deadline = time.time() + seconds
    since = time.time()
    while time.time() < deadline and time.time() - since < quiet:
        time.sleep(0.1)
        again = state(app)
        if again != now:
            now, since = again, time.time()
    return now


def settled_state(app, before, seconds=2.0):
    """The state once what a call started has had its time (a transition,
    a fade): read again until it differs from `before` or `seconds` pass."""
    deadline = time.time() + seconds
    now = state(app)
    while now == before and time.time() < deadline:
        time.sleep(0.2)
        now = state(app)
    return now


# Calls that may wait for a person or end the run when made in the
# application itself: they are judged by the documents alone.
NOT_MADE_INSIDE = set(ENDS_THE_RUN) | {"WaitForCompletion", "KeyPress", "SendKeys", "OpenPreset"}

INSIDE_SCRIPT = """
var calls = %s;
function colour() {
  brv.execJson("AddInput", JSON.stringify({Value: "Colour"}));
  var inputs = JSON.parse(brv.state()).inputs;
  for (var i = inputs.length - 1; i >= 0; i--) if (inputs[i].type == "Colour") return inputs[i].key;
  return "";
}
var changed = [];
for (var i = 0; i < calls.length; i++) {
  var key = colour();
  var before = brv.state() + brv.settings();
  var params = calls[i][1];
  params.Input = key;
  brv.execJson(calls[i][0], JSON.stringify(params));
  if (brv.state() + brv.settings() != before) changed.push(i);
  brv.execJson("RemoveInput", JSON.stringify({Input: key}));
}
JSON.stringify(changed)
"""


def osc_message(address, value):
    """An OSC datagram: the address and one int32 argument."""
    def text(t):
        data = t.encode() + b"\0"
        return data + b"\0" * (-len(data) % 4)
    return text(address) + text(",i") + struct.pack(">i", value)


def osc_errors(sock, seconds):
    """The /brv/error answers (address, text) that reach `sock` within
    `seconds`."""
    answers = []
    deadline = time.time() + seconds
    while time.time() < deadline:
        sock.settimeout(max(deadline - time.time(), 0.01))
        try:
            data = sock.recv(65536)
        except socket.timeout:
            break
        if not data.startswith(b"/brv/error\0"):
            continue
        strings = [part.decode(errors="replace") for part in data[data.index(b",ss") + 4:].split(b"\0") if part]
        if len(strings) >= 2:
            answers.append((strings[0], strings[1]))
    return answers


def called_twice(app, key):
    """The second calls of TWICE whose documents show no change and whose
    answer does not say so."""
    silent = []
    for name, params in TWICE:
        app.call(name, dict(params, Input=key))
        before = settled_state(app, state(app), 0.5)
        answer = app.call(name, dict(params, Input=key))
        if not told(answer) and settled_state(app, before, 1.0) == before:
            silent.append("%s %s (second call): %s" % (name, params, answer))
    return silent


def sent_twice(app):
    """The second sends of OSC_TWICE not told that nothing changed."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    silent = []
    try:
        for address, value in OSC_TWICE:
            sock.sendto(osc_message(address, value), ("127.0.0.1", app.osc))
            osc_errors(sock, 1.0)
            sock.sendto(osc_message(address, value), ("127.0.0.1", app.osc))
            answers = [text for at, text in osc_errors(sock, 3.0) if at == address]
            if not any(text.startswith("Nothing changed: ") for text in answers):
                silent.append("%s %d (second send): %s" % (address, value, answers or "no answer"))
    finally:
        sock.close()
    return silent


class OscApp(App):
    """The application with OSC on, on a port of its own (`osc`)."""

    def prepare(self, root):
        super().prepare(root)
        path = os.path.join(self.data, "settings.json")
        with open(path) as f:
            settings = json.load(f)
        osc = settings.setdefault("ext", {}).setdefault("osc", {})
        osc["enabled"] = True
        self.osc = osc["port"]
        with open(path, "w") as f:
            json.dump(settings, f)


def changed_inside(binary, root, calls):
    """Which of `calls` (name, parameters without Input) change the whole
    production or the settings when the application makes them itself on
    a Colour input: what the controller's documents do not show."""
    calls = [(name, params) for name, params in calls if name not in NOT_MADE_INSIDE]
    if not calls:
        return set()
    inside = App(os.path.join(root, "inside"), binary, INSIDE_SCRIPT % json.dumps(calls))
    try:
        return {(calls[i][0], json.dumps(calls[i][1], sort_keys=True)) for i in inside.functions}
    finally:
        inside.stop()


def part_argument():
    """(K, N) of --part K/N, (1, 1) without it; the usage and exit code 2
    for another argument."""
    given = sys.argv[2:]
    if not given:
        return 1, 1
    match = re.fullmatch(r"(\d+)/(\d+)", given[1]) if len(given) == 2 and given[0] == "--part" else None
    if not match or not 1 <= int(match.group(1)) <= int(match.group(2)):
        print("usage: python3 tests/engine/nothing_changed_outside.py build/brivane [--part K/N]",
              file=sys.stderr)
        sys.exit(2)
    return int(match.group(1)), int(match.group(2))


def main():
    binary = program_argument()
    part, parts = part_argument()
    last = part == parts
    with tempfile.TemporaryDirectory(prefix="brv-unchanged-") as root:
        app = OscApp(root, binary, 'brv.addInput("Colour");\nbrv.functions()\n')
        try:
            clashes = [line.strip() for line in open(app.output, errors="replace") if "is turned away" in line]
            check("every function name has one owner", not clashes, clashes[:10])
            names = sorted(f["name"] for f in app.functions
                           if f["name"] not in ENDS_THE_RUN and not f["name"].startswith("__"))
            names = names[(part - 1) * len(names) // parts:part * len(names) // parts]
            print("info part %d of %d: %d functions, %s to %s" % (
                part, parts, len(names), names[0] if names else "-", names[-1] if names else "-"), flush=True)
            silent = {}
            unseen = []
            key = colour_key(app)
            # Program and preview go back to these between two functions.
            blanks = [item["key"] for item in app.json("/statejson").get("inputs", [])
                      if item.get("type") == "Blank"][:2]
            check("two Blank inputs to go back to", len(blanks) == 2, blanks)
            check("two reads with no call between are the same", state(app) == state(app))
            def fresh_colour():
                """Each call meets a Colour input as it is made, off program
                and preview: what the one before gave it (a list, a title, a
                place on program) goes with it."""
                app.call("CutDirect", {"Input": blanks[0]})
                app.call("PreviewInput", {"Input": blanks[1]})
                app.call("RemoveInput", {"Input": key})
                app.call("AddInput", {"Value": "Colour"})
                return colour_key(app)

            def unchanged(name, params, seconds):
                """The answer of a call whose documents show no change
                within `seconds`, else None."""
                before = state(app)
                answer = app.call(name, dict(params, Input=key))
                if TIMED.fullmatch(name) and not told(answer):
                    # What it started lands before the next call is judged.
                    quiet_state(app, before)
                if told(answer) or name in ACTS_OUTSIDE_THE_DOCUMENTS:
                    return None
                return answer if settled_state(app, before, seconds) == before else None

            for name in names:
                for params in ({}, {"Value": "abc"}):
                    answer = unchanged(name, params, 0.1)
                    if answer is not None:
                        unseen.append((name, params, answer))
                    if not app.alive():
                        break
                    key = fresh_colour()
                if not app.alive():
                    break
            # What the documents did not show changing may have changed the
            # production or the settings all the same: the same call made
            # inside the application tells. What changed neither there, and
            # is not known to, is called once more and given the time a
            # change may take to show (a new picture, a list read).
            acted = changed_inside(binary, root, [(name, params) for name, params, _ in unseen])
            for name, params, answer in unseen:
                if (name, json.dumps(params, sort_keys=True)) in acted:
                    continue
                if name not in STILL_SILENT and app.alive():
                    answer = unchanged(name, params, 2.0)
                    key = fresh_colour()
                    if answer is None:
                        continue
                silent.setdefault(name, []).append("%s %s: %s" % (
                    name, "&".join("%s=%s" % kv for kv in params.items()) or "(no Value)", answer))
            # The outputs and windows, and OSC's own switches, met where
            # they already are.
            twice, osc = [], []
            if last:
                key = fresh_colour()
                twice = called_twice(app, key) if app.alive() else []
                check("a second call on an output or a window says that nothing changed", not twice, twice)
                osc = sent_twice(app) if app.alive() else []
                check("OSC's own switches sent again say that nothing changed", not osc, osc)
            alive = check("the application lives", app.alive())
            for name, lines in silent.items():
                print("info %s" % "; ".join(lines))
            new = sorted(set(silent) - STILL_SILENT)
            check("no call that changed nothing is answered as done", not new,
                  "%d: %s" % (len(new), "; ".join("; ".join(silent[n]) for n in new[:40])))
            mended = sorted((STILL_SILENT & set(names)) - set(silent))
            if mended:
                print("info these now say that nothing changed, or change what the documents do not show; "
                      "take them off STILL_SILENT: %s" % " ".join(mended))
        finally:
            app.stop()
    return 0 if alive and not clashes and not new and not twice and not osc else 1


if __name__ == "__main__":
    sys.exit(main())
