#!/usr/bin/env python3
"""What a remote caller (the TCP API) overwrites, replaces or deletes of the
operator's (the harness script) leaves the operator a way back:

- each remote writer (SavePreset, ZaroExportSettings, ZaroWriteReport,
  RundownExportCSV) twice over a file of the operator's: the operator's
  bytes are in the file's copy, and the second write made none;
- a remote caller that removes every input, writes 65 snapshots, saves
  without a Value and opens a show of its own: the operator's saved show is
  still in its file and in a version of the history, and the operator's
  Undo brings the show back;
- a remote OpenPreset and ZaroOpenPresetNoCache over the operator's unsaved
  work and rundown, each undone by the operator's Undo;
- a remote caller's recording of the operator's save: played, the step runs
  as the remote caller's and the operator's file stays.

    python3 tests/app/remote_overwrite_outside.py build/brivane

The application runs on a HOME of its own and is stopped by its process id."""
import json
import os
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "engine"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import check as report_check, program_argument, wait_for  # noqa: E402
from stored_items_outside import App  # noqa: E402

FAILURES = []


def check(name, ok, detail=""):
    if not report_check(name, ok, detail):
        FAILURES.append(name)
    return ok


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def history_versions(data):
    """The preset history's versions in the way back's store: each state's
    manifest name with the bytes of the inputs' parts it names."""
    folder = os.path.join(data, "wayback")
    states = os.path.join(folder, "states")
    versions = []
    for name in sorted(os.listdir(states)) if os.path.isdir(states) else []:
        try:
            manifest = json.load(open(os.path.join(states, name)))
        except (OSError, ValueError):
            continue
        if manifest.get("record", {}).get("kind") != "history":
            continue
        parts = [read(os.path.join(folder, "parts", h[:2], h)) or b"" for h in manifest.get("inputs", [])]
        versions.append((name, parts))
    return versions


def way_back_settled(data, quiet=1.0, seconds=120):
    """Waits until the way back has kept what the calls before set off: its
    states folder holds no file being written and has not changed for
    `quiet` seconds (a loaded machine's writer keeps them later than the
    replies come)."""
    folder = os.path.join(data, "wayback", "states")

    def listing():
        try:
            return sorted((e.name, e.stat().st_size) for e in os.scandir(folder))
        except FileNotFoundError:
            return []

    deadline = time.monotonic() + seconds
    last, since = listing(), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now = listing()
        if now != last or any(name.endswith(".tmp") for name, _ in now):
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return True
    return False


def titles(app):
    """The input titles of the state document, in order."""
    try:
        root = ElementTree.fromstring(app.get("/api"))
    except ElementTree.ParseError:
        return None
    return [i.get("title") for i in root.find("inputs")]


def remote(app, name, value=None, **params):
    if value is not None:
        params["Value"] = value
    return app.call(name, params)


def writers_twice(app, folder):
    """Each remote writer twice over the operator's file."""
    writers = [("SavePreset", "op.brvp"), ("ZaroExportSettings", "op.xml"),
               ("ZaroWriteReport", "op-report.json"), ("RundownExportCSV", "op.csv")]
    app.operator([[name, "", os.path.join(folder, file)] for name, file in writers])
    for name, file in writers:
        path = os.path.join(folder, file)
        own = read(path)
        if not check("the operator's %s is written" % file, own, path):
            continue
        replies = [remote(app, name, path) for _ in range(2)]
        check("%s twice over the operator's %s" % (name, file),
              all(r.startswith("FUNCTION OK") for r in replies), replies)
        check("%s: the operator's bytes are kept as %s.bak" % (name, file),
              read(path + ".bak") == own, (read(path + ".bak") or b"")[:80])
        check("%s: the second write kept no copy of the caller's own" % name,
              not os.path.exists(path + ".2.bak"), sorted(os.listdir(folder)))
    # No remote caller writes a copy.
    reply = remote(app, "ZaroWriteReport", os.path.join(folder, "op.brvp.bak"))
    check("a remote write over a copy is refused", reply.startswith("FUNCTION ER"), reply)


def saved_show_survives(app, docs, folder, data):
    """The save, snapshot and open sequence of a remote caller."""
    show = os.path.join(docs, "show.brvp")
    app.operator([["SetInputName", "1", "Op Cam"]])
    app.operator([["SavePreset", "", show]])
    own = read(show)
    check("the operator saved show.brvp", own and b"Op Cam" in own)
    removed = 0
    while titles(app):
        remote(app, "RemoveInput", Input="1")
        removed += 1
    snapshots = [remote(app, "PresetSnapshot") for _ in range(65)]
    check("65 remote snapshots", all(s.startswith("FUNCTION OK") for s in snapshots), snapshots[-1])
    reply = remote(app, "SavePreset")
    check("a remote SavePreset without a Value is held to the presets folder",
          reply.startswith("FUNCTION ER"), reply)
    evil = os.path.join(folder, "evil.brvp")
    replies = [remote(app, "SavePreset", evil), remote(app, "OpenPreset", evil)]
    check("the remote caller saves and opens its own show",
          all(r.startswith("FUNCTION OK") for r in replies), replies)
    check("show.brvp still holds the operator's show", read(show) == own)
    kept = [name for name, parts in history_versions(data)
            if not name.endswith("-remote.json") and any(b"Op Cam" in part for part in parts)]
    check("an operator's version in the history holds the show", kept,
          [name for name, _ in history_versions(data)])
    # Undo: the production before the open, then the inputs removed from it,
    # once the way back has kept the states they left.
    check("the way back has kept the remote caller's changes", way_back_settled(data))
    app.operator([["Undo", "", ""]] * (1 + removed))
    back = titles(app) or []
    check("the operator's Undo brings the show back", "Op Cam" in back, back)


def opens_undone(app, folder):
    """A remote open over the operator's unsaved work, then Undo."""
    csv = os.path.join(folder, "segments.csv")
    with open(csv, "w") as f:
        f.write("Name\r\nOpener\r\nInterview\r\n")
    out = os.path.join(folder, "rundown-now.csv")
    app.operator([["RundownImportCSV", "", csv], ["SetInputName", "1", "Op Cam 2"]])
    evil = os.path.join(folder, "evil.brvp")
    for name in ("OpenPreset", "ZaroOpenPresetNoCache"):
        reply = remote(app, name, evil)
        check("a remote %s" % name, reply.startswith("FUNCTION OK"), reply)
        check("%s replaced the show" % name, "Op Cam 2" not in (titles(app) or []), titles(app))
        reply = remote(app, "Undo")
        check("a remote caller's Undo brings back no show, and says so",
              reply.startswith("FUNCTION ER") and "only by the operator's Undo" in reply
              and "Op Cam 2" not in (titles(app) or []), (reply, titles(app)))
        way_back_settled(app.data)
        app.operator([["Undo", "", ""], ["RundownExportCSV", "", out]])
        back = titles(app) or []
        check("after %s the operator's Undo brings the unsaved work back" % name, "Op Cam 2" in back, back)
        check("and its rundown", b"Interview" in (read(out) or b""), read(out))


def recording_of_the_operators_save(app, home):
    """A remote caller records while the operator saves outside every
    remote folder, empties the show and plays the recording: the recording
    leaves out the operator's save, so playing it writes nothing."""
    final = os.path.join(home, "shows", "final.brvp")
    os.makedirs(os.path.dirname(final), exist_ok=True)
    reply = remote(app, "MacroRecordStart", "Evil")
    check("a remote caller records", reply.startswith("FUNCTION OK"), reply)
    app.operator([["SetInputName", "1", "Final Cam"]])
    app.operator([["SavePreset", "", final]])
    own = read(final)
    check("the operator saved final.brvp", own and b"Final Cam" in own)
    remote(app, "MacroRecordStop")
    macros = app.get("/automation/macros")
    check("the remote caller's recording leaves out the operator's save",
          "Evil" in macros and "final.brvp" not in macros and "SavePreset" not in macros, macros[:400])
    while titles(app):
        remote(app, "RemoveInput", Input="1")
    reply = remote(app, "MacroPlay", "Evil")
    check("the remote caller plays it", reply.startswith("FUNCTION OK"), reply)

    def played():
        try:
            listed = app.json("/automation/status")["macros"]["macros"]
        except (ValueError, KeyError, TypeError):
            return False
        return any(m["name"] == "Evil" and not m["running"] and m["executed"] > 0 for m in listed)
    check("the recording has played", wait_for(played, 60))
    check("final.brvp still holds the operator's show", read(final) == own)


def main():
    binary = program_argument()
    with tempfile.TemporaryDirectory(prefix="brv-overwrite-") as root:
        app = App(root, binary)
        try:
            folder = os.path.join(app.docs, "Brivane")
            writers_twice(app, folder)
            saved_show_survives(app, app.docs, folder, app.data)
            opens_undone(app, folder)
            recording_of_the_operators_save(app, app.home)
            check("the application lives on", app.alive())
        finally:
            app.stop()
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
