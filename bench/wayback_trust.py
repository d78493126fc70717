#!/usr/bin/env python3
"""The way back's store at full size, against the running application: what
of the operator's work it keeps when remote callers bring large changes
between the operator's acts, and what it keeps when a part file is damaged
under it. Both run on a 20 MB show (100 inputs, a 50,000-row rundown).

rounds: each round the operator renames input 1 to OPK-k (a key of the
operator's own, pressed through the display with xdotool), then a remote
caller imports a CSV whose 50,000 rows are all new (RundownImportCSV),
makes 20 renames of input 2 and, every third round, saves the show to a
preset and opens it. Once the application is stopped every state of the
way back is read as the store reads it (each part named by its manifest
must hash to its name) and printed: how many OPK-k are in a readable state,
the remote calls refused and their words, the log's lines that gave up a
state, the store's size, and the remote calls' round trips (p50, max).

damage: with the application running, the part file of an input no act
changes (one that every state names) is changed by one byte, truncated or
deleted, each in turn on an input of its own; after each, five rounds of an
operator rename and a remote rename. Printed per damage: how many of the
states written afterwards read back whole, whether the damaged part was
written again, and whether a "... is kept as ..." line names a state that
does not read. Then the application is killed with SIGKILL and started
again on its data folder: which state crash recovery opened (the log's
"Crash recovery: opened ...") and what input 1 and input 2 are called.
Last, between runs: a newer rename only the latest and the Last Preset's
states hold, a kill, that input's part deleted, and a start, which must
open the newest state that still reads (a checkpoint), never an empty
show.

The application runs under its own Xvfb with a HOME and data folder of its
own; it is stopped by its process id however the run ends.

    python3 bench/wayback_trust.py build/brivane [--only rounds|damage] [--rounds N] [--rows N]
    (default: both, 40 rounds, 50,000 rundown rows)
"""
import argparse
import glob
import hashlib
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from outside_kit import Tcp, free_port, own_xvfb, progress_phase, stop_tree, wait_for, watch_progress, wayback_document  # noqa: E402
from show_app import PeakWatch, app_folders, end, show_text, start_on_show, write_settings  # noqa: E402

DIGITS = ["D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D0"]
MODIFIERS = [(["Ctrl", "Shift"], "ctrl+shift"), (["Ctrl", "Alt"], "ctrl+alt"), (["Alt", "Shift"], "alt+shift"),
             (["Ctrl", "Alt", "Shift"], "ctrl+alt+shift")]
KEYS = len(DIGITS) * len(MODIFIERS)


def shortcuts(prefix, count):
    """The operator's keys: the k-th renames input 1 to <prefix>-k; with
    the keys to press for each, first one first."""
    made, presses = [], []
    for k in range(count):
        mods, press = MODIFIERS[k // len(DIGITS)]
        digit = DIGITS[k % len(DIGITS)]
        made.append({"key": digit, "modifiers": mods, "fn": "SetInputName", "input": "1",
                     "value": "%s-%d" % (prefix, k + 1)})
        presses.append(press + "+" + digit[1:])
    return made, presses


def load():
    return "%.1f %.1f %.1f" % os.getloadavg()


class Way:
    """The way back's store of a data folder, read as the application reads
    it: a state reads whole only when its manifest parses and each part it
    names is there and hashes to its name."""

    def __init__(self, data):
        self.folder = os.path.join(data, "wayback")
        self.data = data
        self.hashes = {}  # part -> (size, mtime_ns, hash ok)

    def part_path(self, name):
        return os.path.join(self.folder, "parts", name[:2], name)

    def part_whole(self, name):
        path = self.part_path(name)
        try:
            st = os.stat(path)
        except OSError:
            return False
        seen = self.hashes.get(name)
        if seen and seen[:2] == (st.st_size, st.st_mtime_ns):
            return seen[2]
        with open(path, "rb") as f:
            ok = hashlib.sha256(f.read()).hexdigest() == name
        self.hashes[name] = (st.st_size, st.st_mtime_ns, ok)
        return ok

    def names(self):
        return sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(self.folder, "states", "*.json")))

    def manifest(self, name):
        try:
            with open(os.path.join(self.folder, "states", name + ".json"), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    @staticmethod
    def parts_of(manifest):
        parts = [manifest[k] for k in ("rest", "settings") if isinstance(manifest.get(k), str)]
        parts += [p for p in manifest.get("inputs", []) if isinstance(p, str)]
        for blob in (manifest.get("ext") or {}).values():
            if isinstance(blob, dict):
                if isinstance(blob.get("part"), str):
                    parts.append(blob["part"])
                parts += [p for p in blob.get("chunks", []) if isinstance(p, str)]
        return parts

    def read(self, name):
        """(the state's inputs' titles, None) when it reads whole, else
        (None, why)."""
        manifest = self.manifest(name)
        if manifest is None:
            return None, "its manifest does not read"
        bad = [p for p in self.parts_of(manifest) if not self.part_whole(p)]
        if bad:
            return None, "%d part(s) missing or changed" % len(bad)
        # The inputs only: the document put together from the parts checks
        # they are what a state holds.
        try:
            with_inputs = dict(manifest, ext={})
            doc = wayback_document(self.data, with_inputs)
            return [i.get("title") for i in doc["state"]["inputs"]], None
        except (OSError, ValueError, KeyError, TypeError) as e:
            return None, "its parts do not make a show (%s)" % e

    def size(self):
        total = 0
        for root, _, files in os.walk(self.folder):
            for f in files:
                try:
                    total += os.path.getsize(os.path.join(root, f))
                except OSError:
                    pass
        return total


def log_text(data):
    try:
        with open(os.path.join(data, "logs", "brivane.log"), encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def press(env, keys):
    subprocess.run(["xdotool", "search", "--sync", "--name", "^Brivane", "windowfocus", "--sync", "key", keys],
                   env=env, check=True, timeout=120)


def title_of(tcp, number):
    answer = tcp.ask("XMLTEXT zaro/inputs/input[%d]/@title" % number)
    return answer[len("XMLTEXT OK "):] if answer.startswith("XMLTEXT OK ") else None


def settle(way, seconds=10, limit=900):
    """Waits until the way back's states stop changing for `seconds`."""
    def look():
        out = []
        for p in glob.glob(os.path.join(way.folder, "states", "*.json")):
            try:
                st = os.stat(p)
                out.append((p, st.st_size, st.st_mtime_ns))
            except OSError:
                pass
        return sorted(out)

    def settled():
        before = look()
        time.sleep(seconds)
        return before == look()
    wait_for(settled, limit, step=0)


def pct(values, p):
    if not values:
        return 0.0
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


def write_sheet(path, rows, tag):
    """A rundown CSV of `rows` segments none of which an earlier sheet held,
    each about as large as a row of the operator's show: the show with both
    stays within what a preset may hold."""
    notes = "Notes of the segment, written for this round alone " + "n" * 180
    with open(path, "w") as f:
        f.write("Name,Duration,Input,Transition,Transition Duration,Overlay,Overlay Input,"
                "Overlay Out,Auto Advance,Colour,Notes\r\n")
        for i in range(rows):
            f.write("%s segment %d,0:30,%d,Fade,0.5,1,2,Yes,No,#148F77,%s %s-%d\r\n" % (
                tag, i + 1, 1 + i % 2, notes, tag, i))
    return os.path.getsize(path)


def short(answer):
    """An answer with its paths and numbers left out, to count alike ones."""
    answer = re.sub(r"/[^\s:]+", "<path>", answer)
    return re.sub(r"\d+", "N", answer)[:200]


class Calls:
    """The remote calls' round trips and answers."""

    def __init__(self, tcp):
        self.tcp = tcp
        self.times = {}
        self.refused = {}
        self.count = 0
        self.round = 0

    def ask(self, function, command):
        sent = time.monotonic()
        answer = self.tcp.ask(command)
        self.times.setdefault(function, []).append(time.monotonic() - sent)
        self.count += 1
        if not answer.startswith("FUNCTION OK"):
            self.refused.setdefault(short(answer), []).append((function, self.round))
        return answer

    def print(self):
        every = [t for ts in self.times.values() for t in ts]
        print("  remote calls: %d, round trip p50 %.3f s, max %.2f s" % (
            len(every), pct(every, 0.5), max(every) if every else 0.0))
        for function, ts in sorted(self.times.items()):
            print("    %s: %d, p50 %.3f s, max %.2f s" % (function, len(ts), pct(ts, 0.5), max(ts)))
        refused = sum(len(v) for v in self.refused.values())
        print("  remote calls not OK: %d" % refused)
        for words, calls in sorted(self.refused.items(), key=lambda kv: -len(kv[1])):
            print("    %d x %s: %s\n      in rounds %s" % (
                len(calls), ", ".join(sorted(set(f for f, _ in calls))), words,
                " ".join(str(r) for r in sorted(set(r for _, r in calls)))))


def given_up_lines(text):
    lines = [line for line in text.splitlines() if "was given up" in line]
    operators = [line for line in lines if "the operator's state" in line or "a version of the operator's" in line]
    return lines, operators


def rounds_run(args, folder, display):
    rounds = max(1, min(args.rounds, KEYS))
    home, data, presets = app_folders(folder)
    tcp_port = free_port()
    keys, presses = shortcuts("OPK", rounds)
    write_settings(data, tcp_port, shortcuts=keys)
    show = os.path.join(presets, "show.brvp")
    text = show_text(args.rows)
    with open(show, "w") as f:
        f.write(text)
    app = None
    try:
        app, tcp, env = start_on_show(args.binary, folder, display, data, home, show, tcp_port, 900)
        watch = PeakWatch(app.pid)
        calls = Calls(tcp)
        sheet_bytes = 0
        late = []
        print("rounds: %d rounds on a %.1f MB show (%d rundown rows), load at the start %s" % (
            rounds, len(text) / 1e6, args.rows, load()))
        started = time.monotonic()
        for k in range(rounds):
            progress_phase("rounds: round %d of %d" % (k + 1, rounds))
            name = "OPK-%d" % (k + 1)
            calls.round = k + 1
            press(env, presses[k])
            if not wait_for(lambda: title_of(tcp, 1) == name, 300, step=0.05):
                late.append(name)
            sheet = os.path.join(presets, "round.csv")
            sheet_bytes = write_sheet(sheet, args.rows, "R%d" % (k + 1))
            calls.ask("RundownImportCSV", "FUNCTION RundownImportCSV Value=" + sheet)
            for j in range(20):
                calls.ask("SetInputName", "FUNCTION SetInputName Input=2&Value=R-%d-%d" % (k + 1, j + 1))
            if k % 3 == 2:
                saved = os.path.join(presets, "remote-%d.brvp" % (k + 1))
                answer = calls.ask("SavePreset", "FUNCTION SavePreset Value=" + saved)
                if "Not completed yet" in answer:
                    wait_for(lambda: os.path.exists(saved), 300)
                calls.ask("OpenPreset", "FUNCTION OpenPreset Value=" + saved)
            if (k + 1) % 10 == 0:
                print("  round %d done at %.0f s, load %s" % (k + 1, time.monotonic() - started, load()))
        took = time.monotonic() - started
        way = Way(data)
        settle(way)
        peak = watch.stop()
    finally:
        end(app)
    ended_by = "SIGTERM" if app and app.returncode == 0 else "its end (exit %s)" % (app.returncode if app else "?")

    way = Way(data)
    readable, unreadable = {}, {}
    for name in way.names():
        titles, why = way.read(name)
        if titles is None:
            unreadable[name] = why
        else:
            readable[name] = titles
    kept = [k + 1 for k in range(rounds) if any("OPK-%d" % (k + 1) in t for t in readable.values())]
    text = log_text(data)
    lines, operators = given_up_lines(text)
    said = re.findall(r"is kept as (\S+)", text)
    gone = [p for p in said if not os.path.exists(p)]
    said_unreadable = [p for p in said if os.path.exists(p) and os.path.basename(p)[:-5] in unreadable]
    print("  %d rounds in %.0f s; each import %.1f MB of %d new rows; the application ended by %s" % (
        rounds, took, sheet_bytes / 1e6, args.rows, ended_by))
    print("  OPK-k in a readable state: %d of %d%s" % (
        len(kept), rounds, "" if len(kept) == rounds else " (missing: %s)" % ", ".join(
            "OPK-%d" % k for k in range(1, rounds + 1) if k not in kept)))
    if late:
        print("  operator renames not on the show within 300 s: %s" % ", ".join(late))
    print("  states: %d readable, %d not%s" % (len(readable), len(unreadable), "".join(
        "\n    %s: %s" % kv for kv in sorted(unreadable.items()))))
    calls.print()
    print("  log: %d \"is kept as\" lines (%d naming a state that does not read, %d one given up since), "
          "%d \"was given up\" lines, %d of them an operator's state%s" % (
              len(said), len(said_unreadable), len(gone), len(lines), len(operators),
              "".join("\n    " + line for line in operators[:10])))
    print("  the store: %.1f MB on disk, %d states, %d parts" % (
        way.size() / 1e6, len(way.names()), len(glob.glob(os.path.join(way.folder, "parts", "*", "*")))))
    print("  resident memory peak: %.0f MB; load at the end %s" % (peak, load()))


def restart(binary, folder, display, data, home, tcp_port):
    """Starts the application again on its data folder with no preset named,
    as a start after a crash does; returns it, its controller and the log's
    text of this start."""
    log = os.path.join(data, "logs", "brivane.log")
    before = os.path.getsize(log) if os.path.exists(log) else 0
    out = open(os.path.join(folder, "app-restart.txt"), "w")
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display, HOME=home)
    app = subprocess.Popen([os.path.abspath(binary), "--user-data", data], env=env, cwd=folder,
                           stdout=out, stderr=subprocess.STDOUT)

    def this_start():
        text = log_text(data)
        return text[before:] if len(text) >= before else text
    if not wait_for(lambda: "Brivane is running" in this_start(), 180):
        return app, None, this_start()
    tcp = Tcp(tcp_port, timeout=300)
    wait_for(lambda: "Crash recovery: opened" in this_start() or "could not be opened" in this_start(), 120)
    time.sleep(2)
    return app, tcp, this_start()


def recovered(label, binary, folder, display, data, home, tcp_port, expected):
    """Starts the application again after a kill and prints which state
    crash recovery opened, what it logged of states that do not read, and
    what input 1 and 2 are called; returns it and its controller."""
    app, tcp, start = restart(binary, folder, display, data, home, tcp_port)
    opened = re.findall(r"Crash recovery: opened (.*)", start)
    print("  %s: %s" % (label, opened[0] if opened else "no \"Crash recovery: opened\" line"))
    notes = re.findall(r"[^\n]*(?:did not (?:quit|close) normally|cannot be read|is damaged|newest checkpoint|more states are "
                       r"damaged)[^\n]*", start)
    for line in notes[:8]:
        print("    log: %s" % line.strip()[:300])
    if tcp:
        one, two = title_of(tcp, 1), title_of(tcp, 2)
        inputs = tcp.ask("XMLTEXT zaro/inputs/input[100]/@title")
        print("    on the show: input 1 %s (the operator's last that reads: %s), input 2 %s, input 100 %s%s" % (
            one, expected, two, inputs, "" if one else "  -- a Blank show"))
    else:
        print("    the application did not start")
    return app, tcp


def damage_run(args, folder, display):
    home, data, presets = app_folders(folder)
    tcp_port = free_port()
    damages = [("one byte changed", 60), ("truncated", 70), ("deleted", 80)]
    keys, presses = shortcuts("OPD", 2 + 5 * len(damages))
    write_settings(data, tcp_port, shortcuts=keys)
    show = os.path.join(presets, "show.brvp")
    text = show_text(args.rows)
    with open(show, "w") as f:
        f.write(text)
    app = again = None
    try:
        app, tcp, env = start_on_show(args.binary, folder, display, data, home, show, tcp_port, 900)
        way = Way(data)
        print("damage: a part every state names damaged while the application runs, on a %.1f MB show; "
              "load at the start %s" % (len(text) / 1e6, load()))
        # A first round so that the way back holds a checkpoint and the
        # operator's latest state, each naming every input.
        n = 0
        press(env, presses[n])
        wait_for(lambda: title_of(tcp, 1) == "OPD-1", 300, step=0.05)
        tcp.ask("FUNCTION SetInputName Input=2&Value=RD-0")
        settle(way, 5)
        n = 1
        for what, number in damages:
            latest = way.manifest("latest")
            if not latest or len(latest.get("inputs", [])) < number:
                print("  no latest state naming input %d: %s" % (number, latest))
                return
            part = latest["inputs"][number - 1]
            path = way.part_path(part)
            named = sum(1 for s in way.names() if part in Way.parts_of(way.manifest(s) or {}))
            log_at = len(log_text(data))
            since = time.time()
            time.sleep(0.05)
            with open(path, "rb") as f:
                body = f.read()
            if what == "deleted":
                os.remove(path)
            else:
                changed = body[:-2] + bytes([body[-2] ^ 1]) + body[-1:] if what == "one byte changed" \
                    else body[:len(body) // 2]
                os.chmod(path, 0o600)
                with open(path, "wb") as f:
                    f.write(changed)
            for r in range(5):
                progress_phase("damage: round %d of 5 after %s" % (r + 1, what))
                name = "OPD-%d" % (n + 1)
                press(env, presses[n])
                wait_for(lambda: title_of(tcp, 1) == name, 300, step=0.05)
                tcp.ask("FUNCTION SetInputName Input=2&Value=RD-%d" % (n + 1))
                n += 1
            settle(way, 5)
            after = []
            for s in way.names():
                try:
                    if os.stat(os.path.join(way.folder, "states", s + ".json")).st_mtime >= since:
                        after.append(s)
                except OSError:
                    pass
            whole = [s for s in after if way.read(s)[0] is not None]
            written_again = way.part_whole(part)
            said = re.findall(r"is kept as (\S+)", log_text(data)[log_at:])
            said_unreadable = [p for p in said
                               if way.read(os.path.basename(p)[:-5] if p.endswith(".json") else os.path.basename(p))[0]
                               is None]
            print("  input %d's part %s (named by %d states): %d of %d states written afterwards read whole; "
                  "the part written again: %s; \"is kept as\" lines %d, naming a state that does not read: %d%s" % (
                      number, what, named, len(whole), len(after), "yes" if written_again else "no",
                      len(said), len(said_unreadable),
                      "" if not said_unreadable else " (%s)" % ", ".join(said_unreadable)))
            if len(whole) < len(after):
                for s in after:
                    titles, why = way.read(s)
                    if titles is None:
                        print("    %s: %s" % (s, why))
        last_name = "OPD-%d" % n
        readable = {s: way.read(s)[0] for s in way.names()}
        print("  before the kill: %d of %d states read whole; input 1 is %s, input 2 %s" % (
            sum(1 for t in readable.values() if t is not None), len(readable), title_of(tcp, 1), title_of(tcp, 2)))
        app.send_signal(signal.SIGKILL)  # by its process id
        app.wait()
        app = None
        again, tcp2 = recovered("after kill -9 and a start", args.binary, folder, display, data, home, tcp_port,
                                last_name)
        if not tcp2:
            return
        # Between runs: a newer rename only the newest states hold, a kill,
        # and the part of that input those states name deleted before the
        # start: crash recovery must open the newest state that still reads.
        # A start that recovered marks it for a minute, within which a
        # second abnormal end opens nothing by itself (no loop of crashes).
        time.sleep(65)
        newest = "OPD-%d" % (n + 1)
        press(env, presses[n])
        wait_for(lambda: title_of(tcp2, 1) == newest, 300, step=0.05)
        settle(way, 3)
        again.send_signal(signal.SIGKILL)  # by its process id
        again.wait()
        again = None
        part = (way.manifest("latest") or {}).get("inputs", [None])[0]
        holding = [s for s in way.names() if part in Way.parts_of(way.manifest(s) or {})]
        if part and os.path.exists(way.part_path(part)):
            os.remove(way.part_path(part))
        print("  input 1's part as %s (named by %s) deleted after a kill -9:" % (newest, ", ".join(holding)))
        readable = [s for s in way.names() if way.read(s)[0] is not None]
        print("    states that read whole: %d of %d" % (len(readable), len(way.names())))
        again, tcp2 = recovered("  the start after it", args.binary, folder, display, data, home, tcp_port,
                                "%s or older" % last_name)
    finally:
        end(app)
        end(again)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default="build/brivane")
    parser.add_argument("--only", choices=("rounds", "damage"))
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--rows", type=int, default=50000)
    args = parser.parse_args()
    watch_progress("wayback_trust.py")
    if not (os.path.isfile(args.binary) and os.access(args.binary, os.X_OK)):
        parser.error("%s is not a program (make build makes build/brivane)" % args.binary)
    print("%d cores, load %s" % (os.cpu_count(), load()))
    for part, run in (("damage", damage_run), ("rounds", rounds_run)):
        if args.only and args.only != part:
            continue
        with tempfile.TemporaryDirectory() as folder:
            xvfb, display = own_xvfb()
            try:
                run(args, folder, display)
            finally:
                stop_tree(xvfb)
    return 0


if __name__ == "__main__":
    sys.exit(main())
