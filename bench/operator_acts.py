#!/usr/bin/env python3
"""The operator acting once a second on a 20 MB show while another
controller makes light calls, alone and beside a pile of remote opens: what
each act makes the data folder's way back grow by, and what the other
controller waits.

The show is the operator's own 50,000-row rundown with 100 inputs (about
20 MB). The operator acts once a second through the display with keys of
their own (xdotool, shortcuts of the operator's settings, as
bench/operator_saves.py types them), never a remote call: every other act
renames input 1 to a name of its own (OPIN-k), the acts between add an
input (a colour). A TCP controller, a program of its own, makes a light
call every 0.2 s: SetInputName of input 2 to a name of its own, and
PreviewInput of input 3 or 4, by turns. Each of that controller's changes
after an operator act is a remote change after the operator acted, which
keeps the operator's state in the way back first.

Three phases:
1. quiet: the controller alone (its calls' cost with nothing else to do);
2. the operator acting once a second beside the controller;
3. the same beside 40 remote callers x 6 connections, each from a loopback
   address of its own caller (127.0.0.2 ... : LAN callers to the
   application), sending OpenPreset of a 20 MB preset of the presets folder
   again as soon as it is answered, at most --opens times a connection.

Printed per phase: the controller's FUNCTION round trip p50, p99 and max
(all its calls, and each function), its answers (OK, busy, error, and the
calls still unanswered at the phase's end with how long they had waited);
per operator act, the bytes the data folder's files grew by (all of it but
its log folder: the checkpoints, the history and whatever store the way
back keeps, found from the folder's tree, each that changed named with its
growth) and the bytes the application wrote to disk in that second (its
/proc/<pid>/io write_bytes); the remote opens' answers; the resident memory
peak; and the machine's load at the phase's start and end.

The application runs under its own Xvfb with a HOME and data folder of its
own, every listener (TCP API, Web Controller, calls, OSC) on a free port;
it, the controller and the openers are stopped by their process ids however
the run ends.

    python3 bench/operator_acts.py build/brivane [--seconds N] [--quiet N] [--rows N]
        [--callers N] [--connections N] [--opens N]
    (default 40 s for each phase with the operator, 10 s quiet, 50,000 rundown
    rows, 40 callers x 6 connections, at most 4 opens a connection)
"""
import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from outside_kit import Tcp, free_port, own_xvfb, progress_phase, stop_tree, wait_for, watch_progress  # noqa: E402
from show_app import PeakWatch, app_folders, end, show_text, start_on_show, write_settings  # noqa: E402

CONTROLLER_GAP = 0.2
ACT_GAP = 1.0
# The renames' keys: the digit row, then F1-F12, each with four sets of
# modifiers; past them the names come round again.
RENAME_KEYS = ["D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D0"] + ["F%d" % n for n in range(1, 13)]
MODIFIERS = [(["Ctrl", "Shift"], "ctrl+shift"), (["Ctrl", "Alt"], "ctrl+alt"), (["Alt", "Shift"], "alt+shift"),
             (["Ctrl", "Alt", "Shift"], "ctrl+alt+shift")]
ADD_KEY = "ctrl+shift+a"


def rename_shortcuts():
    """The renames' shortcuts and the keys pressed for each, k-th rename first."""
    shortcuts, presses = [], []
    for mods, press in MODIFIERS:
        for key in RENAME_KEYS:
            k = len(presses) + 1
            shortcuts.append({"key": key, "modifiers": mods, "fn": "SetInputName", "input": "1",
                              "value": "OPIN-%d" % k})
            presses.append(press + "+" + (key[1:] if key.startswith("D") else key))
    return shortcuts, presses


def kind_of(answer):
    if answer.startswith("FUNCTION OK"):
        return "ok"
    return "busy" if "busy" in answer.lower() else "error"


def controller(port, out_path):
    """The other controller: a light call every CONTROLLER_GAP seconds (the
    next one as soon as an answer comes later than that), until it is
    stopped. Writes "S <sent>" before each call and "A <sent> <seconds>
    <function> <answer>" after it, times on the system's monotonic clock."""
    tcp = Tcp(port, timeout=900)
    with open(out_path, "w", buffering=1) as out:
        k = 0
        due = time.monotonic()
        while True:
            k += 1
            if k % 2:
                function, command = "SetInputName", "FUNCTION SetInputName Input=2&Value=R-%d" % k
            else:
                function, command = "PreviewInput", "FUNCTION PreviewInput Input=%d" % (3 + (k // 2) % 2)
            sent = time.monotonic()
            out.write("S %.4f\n" % sent)
            answer = tcp.ask(command)
            out.write("A %.4f %.4f %s %s\n" % (sent, time.monotonic() - sent, function, answer))
            due = max(due + CONTROLLER_GAP, time.monotonic())
            time.sleep(max(0.0, due - time.monotonic()))


def openers(port, callers, connections, opens, seconds, presets, out_path):
    """The remote callers: `callers` addresses 127.0.0.2 ... with
    `connections` connections each, all connected first; once a line comes
    on standard input, each sends OpenPreset of one of `presets` again as
    soon as it is answered, at most `opens` times and until `seconds` have
    passed. Writes "ready <connections greeted>" once connected, then
    "S <sent>" before each open and "A <sent> <seconds> <answer>" after it."""
    socks = []
    for c in range(callers):
        for _ in range(connections):
            s = socket.socket()
            s.settimeout(120)
            s.bind(("127.0.0.%d" % (2 + c), 0))
            s.connect(("127.0.0.1", port))
            socks.append(s)
    lock = threading.Lock()
    out = open(out_path, "w", buffering=1)

    def greet(s):
        data = b""
        while b"\n" not in data:
            try:
                chunk = s.recv(4096)
            except OSError:
                return None
            if not chunk:
                return None
            data += chunk
        return data.split(b"\n", 1)[1]

    rests = [greet(s) for s in socks]
    out.write("ready %d\n" % sum(1 for s, r in zip(socks, rests) if r is not None))
    sys.stdin.readline()
    deadline = time.monotonic() + seconds

    def run(i):
        s, rest = socks[i], rests[i]
        if rest is None:
            return  # not greeted: the application refused the connection
        for n in range(opens):
            if time.monotonic() >= deadline:
                return
            sent = time.monotonic()
            with lock:
                out.write("S %.4f\n" % sent)
            try:
                s.settimeout(max(1.0, deadline - sent + 5))
                s.sendall(("FUNCTION OpenPreset Value=%s\r\n" % presets[(i + n) % len(presets)]).encode())
                while b"\n" not in rest:
                    chunk = s.recv(4096)
                    if not chunk:
                        return
                    rest += chunk
            except OSError:
                return
            answer, rest = rest.split(b"\n", 1)
            with lock:
                out.write("A %.4f %.4f %s\n" % (sent, time.monotonic() - sent,
                                              answer.decode(errors="replace").strip()))

    threads = [threading.Thread(target=run, args=(i,), daemon=True) for i in range(len(socks))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    out.write("done\n")


def tree_bytes(top):
    """Bytes of the files below `top` by its entries (a file counted once
    however many links it has), read as the application writes them."""
    seen, sizes = set(), {}

    def walk(path):
        total = 0
        try:
            entries = list(os.scandir(path))
        except OSError:
            return 0
        for e in entries:
            try:
                if e.is_dir(follow_symlinks=False):
                    total += walk(e.path)
                elif e.is_file(follow_symlinks=False):
                    st = e.stat(follow_symlinks=False)
                    if (st.st_dev, st.st_ino) not in seen:
                        seen.add((st.st_dev, st.st_ino))
                        total += st.st_size
            except OSError:
                pass  # written or removed meanwhile
        return total

    try:
        entries = list(os.scandir(top))
    except OSError:
        return sizes
    for e in entries:
        try:
            if e.is_dir(follow_symlinks=False):
                sizes[e.name] = walk(e.path)
            elif e.is_file(follow_symlinks=False):
                st = e.stat(follow_symlinks=False)
                if (st.st_dev, st.st_ino) not in seen:
                    seen.add((st.st_dev, st.st_ino))
                    sizes[e.name] = st.st_size
        except OSError:
            pass
    return sizes


def written_bytes(pid):
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("write_bytes:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def load():
    return "%.1f %.1f %.1f" % os.getloadavg()


def pct(values, p):
    if not values:
        return 0.0
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


def mb(n):
    return "%.2f MB" % (n / 1e6) if abs(n) >= 1e5 else "%.1f kB" % (n / 1e3)


def controller_lines(path):
    sent, answered = [], []
    try:
        with open(path) as f:
            for line in f.read().splitlines():
                parts = line.split(" ", 4)
                if parts[0] == "S" and len(parts) == 2:
                    sent.append(float(parts[1]))
                elif parts[0] == "A" and len(parts) == 5:
                    answered.append((float(parts[1]), float(parts[2]), parts[3], parts[4]))
    except (OSError, ValueError):
        pass
    return sent, answered


def print_controller(path, start, stop):
    sent, answered = controller_lines(path)
    calls = [a for a in answered if start <= a[0] < stop]
    done = {a[0] for a in answered}
    now = time.monotonic()
    waiting = [now - s for s in sent if start <= s < stop and s not in done]
    counts = {"ok": 0, "busy": 0, "error": 0}
    first = {}
    for _, _, _, answer in calls:
        kind = kind_of(answer)
        counts[kind] += 1
        first.setdefault(kind, answer)
    times = [a[1] * 1000 for a in calls]
    print("  the controller's FUNCTION: p50 %.1f ms, p99 %.1f ms, max %.1f ms over %d calls in %.0f s" % (
        pct(times, 0.5), pct(times, 0.99), max(times) if times else 0.0, len(calls), stop - start))
    for function in ("SetInputName", "PreviewInput"):
        own = [a[1] * 1000 for a in calls if a[2] == function]
        print("    %s: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%d)" % (
            function, pct(own, 0.5), pct(own, 0.99), max(own) if own else 0.0, len(own)))
    print("    answers: %d OK, %d busy%s, %d error%s; unanswered at the end: %d%s" % (
        counts["ok"], counts["busy"], " (%s)" % first["busy"] if "busy" in first else "", counts["error"],
        " (%s)" % first["error"] if "error" in first else "", len(waiting),
        " (waiting %.1f s)" % max(waiting) if waiting else ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default="build/brivane")
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--quiet", type=float, default=10)
    parser.add_argument("--rows", type=int, default=50000)
    parser.add_argument("--callers", type=int, default=40)
    parser.add_argument("--connections", type=int, default=6)
    parser.add_argument("--opens", type=int, default=4)
    parser.add_argument("--controller", nargs=2, metavar=("PORT", "OUT"), help=argparse.SUPPRESS)
    parser.add_argument("--openers", nargs=4, metavar=("PORT", "OUT", "FIRST", "SECOND"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.controller:
        controller(int(args.controller[0]), args.controller[1])
        return 0
    callers = max(1, min(args.callers, 200))
    if args.openers:
        openers(int(args.openers[0]), callers, max(1, args.connections), max(1, args.opens), args.seconds,
                args.openers[2:], args.openers[1])
        return 0

    if not (os.path.isfile(args.binary) and os.access(args.binary, os.X_OK)):
        parser.error("%s is not a program (make build makes build/brivane)" % args.binary)
    watch_progress("operator_acts.py")
    progress_phase("starting the application on the show")
    with tempfile.TemporaryDirectory() as folder:
        xvfb, display = own_xvfb()
        app = None
        helpers = []
        try:
            home, data, presets = app_folders(folder)
            tcp_port = free_port()
            renames, rename_presses = rename_shortcuts()
            write_settings(data, tcp_port, shortcuts=[{"key": "A", "modifiers": ["Ctrl", "Shift"], "fn": "AddInput",
                                                       "value": "Colour|#204060"}] + renames)
            text = show_text(args.rows)
            show = os.path.join(presets, "show.brvp")
            with open(show, "w") as f:
                f.write(text)
            remote_presets = []
            for tag in ("first", "second"):
                path = os.path.join(presets, "remote-%s.brvp" % tag)
                with open(path, "w") as f:
                    f.write(text.replace('"operator show"', '"remote %s show"' % tag))
                remote_presets.append(path)
            app, watch, env = start_on_show(args.binary, folder, display, data, home, show, tcp_port, 900)

            def start_helper(arguments, **kwargs):
                process = subprocess.Popen([sys.executable, os.path.abspath(__file__)] + arguments, **kwargs)
                helpers.append(process)
                return process

            said = os.path.join(folder, "controller.txt")
            start_helper(["--controller", str(tcp_port), said])
            if not wait_for(lambda: controller_lines(said)[1], 300, step=0.1):
                raise SystemExit("the controller was not answered")
            time.sleep(1)

            print("The operator acting once a second on a %.1f MB show (%d rundown rows, 100 inputs) beside "
                  "another controller's light call every %.1f s; %d cores" % (
                      len(text) / 1e6, args.rows, CONTROLLER_GAP, os.cpu_count()))
            at = time.monotonic()
            progress_phase("quiet: the controller alone")
            print("quiet (the controller alone, %.0f s), load %s" % (args.quiet, load()))
            time.sleep(args.quiet)
            stopped = time.monotonic()
            time.sleep(0.5)  # the last call's answer
            print_controller(said, at, stopped)

            acts = [0, 0]  # renames, adds

            def operator_phase(label, seconds, opening=None):
                progress_phase(label.split(" (")[0])
                print("%s, load at the start %s" % (label, load()))
                peak = PeakWatch(app.pid)
                before = tree_bytes(data)
                samples = []  # (kind, way back bytes, bytes written) before each act
                started = time.monotonic()
                if opening:
                    opening.stdin.write(b"go\n")
                    opening.stdin.flush()
                k = 0
                while time.monotonic() - started < seconds:
                    due = started + k * ACT_GAP
                    time.sleep(max(0.0, due - time.monotonic()))
                    sizes = tree_bytes(data)
                    if k % 2 == 0:
                        kind = "rename"
                        keys = rename_presses[acts[0] % len(rename_presses)]
                        acts[0] += 1
                    else:
                        kind, keys = "add", ADD_KEY
                        acts[1] += 1
                    samples.append((kind, sum(v for n, v in sizes.items() if n != "logs"), written_bytes(app.pid)))
                    subprocess.run(["xdotool", "search", "--sync", "--name", "^Brivane", "windowfocus", "--sync",
                                    "key", keys], env=env, check=True, timeout=60)
                    k += 1
                stopped = time.monotonic()
                if opening:
                    opening.terminate()  # by its process id
                    opening.wait(30)
                time.sleep(2)  # the last act's checkpoint
                after = tree_bytes(data)
                samples.append(("", sum(v for n, v in after.items() if n != "logs"), written_bytes(app.pid)))
                peak_mb = peak.stop()
                print_controller(said, started, stopped)
                grown = {}
                written = {}
                for (kind, size, wrote), (_, next_size, next_wrote) in zip(samples, samples[1:]):
                    grown.setdefault(kind, []).append(next_size - size)
                    written.setdefault(kind, []).append(next_wrote - wrote)
                every = [g for kind in grown for g in grown[kind]]
                print("  operator acts: %d in %.0f s; the data folder grew by %s in all, %s an act" % (
                    len(every), stopped - started, mb(sum(every)), mb(sum(every) / max(1, len(every)))))
                for kind in ("rename", "add"):
                    g, w = grown.get(kind, []), written.get(kind, [])
                    print("    %s: grew p50 %s, max %s; written to disk p50 %s, max %s (%d acts)" % (
                        kind, mb(pct(g, 0.5)), mb(max(g) if g else 0), mb(pct(w, 0.5)), mb(max(w) if w else 0),
                        len(g)))
                changed = sorted(n for n in set(before) | set(after) if before.get(n, 0) != after.get(n, 0))
                print("    by entry of the data folder: " + (", ".join(
                    "%s%s %s%s" % (n, "/" if os.path.isdir(os.path.join(data, n)) else "",
                                   "+" if after.get(n, 0) >= before.get(n, 0) else "",
                                   mb(after.get(n, 0) - before.get(n, 0))) for n in changed) or "none changed"))
                try:
                    title = watch.ask("XMLTEXT zaro/inputs/input[1]/@title")
                except (OSError, SystemExit) as e:
                    title = str(e)
                print("    input 1 at the end: %s" % title)
                print("  resident memory peak: %.0f MB; load at the end %s" % (peak_mb, load()))

            operator_phase("the operator acting (%.0f s)" % args.seconds, args.seconds)

            pile_out = os.path.join(folder, "opens.txt")
            pile = start_helper(["--openers", str(tcp_port), pile_out] + remote_presets
                                + ["--callers", str(callers), "--connections", str(args.connections),
                                   "--opens", str(args.opens), "--seconds", str(args.seconds)],
                                stdin=subprocess.PIPE)

            def pile_lines():
                try:
                    with open(pile_out) as f:
                        return f.read().splitlines()
                except OSError:
                    return []
            def ready():
                return next((line for line in pile_lines() if line.startswith("ready")), None)
            if not wait_for(lambda: ready() or pile.poll() is not None, 300, step=0.2) or pile.poll() is not None:
                raise SystemExit("the remote callers did not connect")
            connected = int(ready().split()[1])
            operator_phase("the operator acting beside %d callers x %d connections of OpenPreset of a %.1f MB "
                           "preset (%.0f s; %d connections greeted)" % (callers, args.connections, len(text) / 1e6,
                                                                        args.seconds, connected),
                           args.seconds, pile)
            sent = [line for line in pile_lines() if line.startswith("S ")]
            answers = [line.split(" ", 3)[1:] for line in pile_lines() if line.startswith("A ") and line.count(" ") >= 3]
            kinds = [kind_of(a[2]) for a in answers]
            took = [float(a[1]) for a in answers]
            errors = [a[2] for a in answers if kind_of(a[2]) == "error"]
            print("  remote opens: %d sent, %d OK, %d busy, %d error%s, %d unanswered at the end; each answered "
                  "in p50 %.1f s, max %.1f s" % (
                      len(sent), kinds.count("ok"), kinds.count("busy"), kinds.count("error"),
                      " (%s)" % errors[0] if errors else "", len(sent) - len(answers),
                      statistics.median(took) if took else 0.0, max(took) if took else 0.0))
        finally:
            for process in helpers:
                if process.poll() is None:
                    process.terminate()  # by its process id
                    try:
                        process.wait(10)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait()
            end(app)
            stop_tree(xvfb)
    return 0


if __name__ == "__main__":
    sys.exit(main())
