#!/usr/bin/env python3
"""The operator's rounds on a 20 MB show, alone and beside six remote
controllers that save the show in a loop.

A round is what an operator running a show does to bring a new source to
air and keep it: (1) add an input (a colour), (2) rename it, (3) cut it to
program, (4) save the show to its own file. Each is the operator's own key
on the main window, pressed through the display with xdotool (shortcuts of
the operator's settings: AddInput, SetInputName, Cut and SavePreset without
a path, the same save as the top bar's Save), so none is a remote call. The
operator waits for each to be done before the next, as one would at a
desk: the input is listed, it has its name, it is on program, and the
show's file on disk holds the new name. These four touch each part a show's
pace depends on: a change the GUI thread makes, the tally, and a write of
the whole show by the background writer that remote saves share.

The show is the operator's own 50,000-row rundown with 100 inputs (about
20 MB). The rounds run first alone, then beside six TCP controllers, each a
program of its own that saves the show to its own file in the presets
folder (FUNCTION SavePreset Value=<path>) again as soon as it is answered.

Printed: the operator's round time (p50 and max) and each action's time,
alone and beside the remote saves; the remote saves' rate and answers; the
application's resident memory peak. A light controller's state reads
(XMLTEXT, TALLY) tell when an action is done.

The application runs under its own Xvfb with a HOME and data folder of its
own, and it and the savers are stopped by their process ids.

    python3 bench/operator_saves.py build/brivane [--rounds N] [--savers N] [--rows N]
    (default 4 rounds in each phase, 6 savers, 50,000 rundown rows)
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from outside_kit import Tcp, free_port, own_xvfb, progress_phase, stop_tree, wait_for, watch_progress  # noqa: E402
from show_app import PeakWatch, app_folders, end, show_text, start_on_show, write_settings  # noqa: E402

FIRST_INPUTS = 100  # inputs of the show as it opens
DIGITS = ["D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D0"]
# Each round's rename and cut are keys of their own (the input's number
# differs); the add and the save are one key each.
RENAME_MODS = [(["Ctrl", "Shift"], "ctrl+shift"), (["Alt", "Shift"], "alt+shift")]
CUT_MODS = [(["Ctrl", "Alt"], "ctrl+alt"), (["Ctrl", "Alt", "Shift"], "ctrl+alt+shift")]
MAX_ROUNDS = len(DIGITS) * len(RENAME_MODS)


def saver(port, path, out_path):
    """One remote controller: saves the show to `path` until it is stopped,
    a line per answer (seconds taken, the answer) in `out_path`."""
    tcp = Tcp(port, timeout=900)
    with open(out_path, "w", buffering=1) as out:
        while True:
            asked = time.monotonic()
            answer = tcp.ask("FUNCTION SavePreset Value=" + path)
            out.write("%.3f %s\n" % (time.monotonic() - asked, answer))
            if answer != "FUNCTION OK Completed":
                time.sleep(0.5)  # refused (busy): asks again a moment later, as a controller would


def round_keys(k):
    rename_mods, rename_press = RENAME_MODS[k // 10]
    cut_mods, cut_press = CUT_MODS[k // 10]
    number = FIRST_INPUTS + k + 1
    shortcuts = [
        {"key": DIGITS[k % 10], "modifiers": rename_mods, "fn": "SetInputName", "input": str(number),
         "value": "OP-%d" % (k + 1)},
        {"key": DIGITS[k % 10], "modifiers": cut_mods, "fn": "Cut", "input": str(number)},
    ]
    digit = DIGITS[k % 10][1:]
    return shortcuts, rename_press + "+" + digit, cut_press + "+" + digit


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default="build/brivane")
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--savers", type=int, default=6)
    parser.add_argument("--rows", type=int, default=50000)
    parser.add_argument("--saver", nargs=3, metavar=("PORT", "PATH", "OUT"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.saver:
        saver(int(args.saver[0]), args.saver[1], args.saver[2])
        return 0
    watch_progress("operator_saves.py")
    progress_phase("starting the application on the show")
    rounds = max(1, min(args.rounds, MAX_ROUNDS // 2))
    with tempfile.TemporaryDirectory() as folder:
        xvfb, display = own_xvfb()
        app = None
        savers = []
        try:
            home, data, presets = app_folders(folder)
            tcp_port = free_port()
            shortcuts = [
                {"key": "A", "modifiers": ["Ctrl", "Shift"], "fn": "AddInput", "value": "Colour|#204060"},
                {"key": "S", "modifiers": ["Ctrl"], "fn": "SavePreset"},
            ]
            presses = []
            for k in range(rounds * 2):
                keys, rename, cut = round_keys(k)
                shortcuts += keys
                presses.append((rename, cut))
            write_settings(data, tcp_port, shortcuts=shortcuts)
            show = os.path.join(presets, "show.brvp")
            text = show_text(args.rows)
            with open(show, "w") as f:
                f.write(text)
            app, watch, env = start_on_show(args.binary, folder, display, data, home, show, tcp_port, 900)
            peak = PeakWatch(app.pid)

            def press(keys):
                subprocess.run(["xdotool", "search", "--sync", "--name", "^Brivane", "windowfocus", "--sync",
                                "key", keys], env=env, check=True, timeout=120)

            def file_id():
                try:
                    st = os.stat(show)
                    return (st.st_ino, st.st_mtime_ns, st.st_size)
                except OSError:
                    return None

            def saved_with(name, since):
                current = file_id()
                if current is None or current == since[0]:
                    return False
                since[0] = current
                with open(show, encoding="utf-8", errors="replace") as f:
                    return ('"%s"' % name) in f.read()

            def one_round(k):
                progress_phase("round %d of %d" % (k + 1, rounds * 2))
                number = FIRST_INPUTS + k + 1
                name = "OP-%d" % (k + 1)
                rename, cut = presses[k]
                steps = [
                    ("add", "ctrl+shift+a",
                     lambda: watch.ask("XMLTEXT zaro/inputs/input[%d]/@number" % number) == "XMLTEXT OK %d" % number),
                    ("rename", rename,
                     lambda: watch.ask("XMLTEXT zaro/inputs/input[%d]/@title" % number) == "XMLTEXT OK " + name),
                    ("cut", cut, lambda: watch.program() == number),
                ]
                took = {}
                started = time.monotonic()
                for label, keys, is_done in steps:
                    at = time.monotonic()
                    press(keys)
                    if not wait_for(is_done, 900, step=0.02):
                        raise SystemExit("the operator's %s of round %d was not seen" % (label, k + 1))
                    took[label] = time.monotonic() - at
                since = [file_id()]
                at = time.monotonic()
                press("ctrl+s")
                if not wait_for(lambda: saved_with(name, since), 900, step=0.05):
                    raise SystemExit("the operator's save of round %d was not written" % (k + 1))
                took["save"] = time.monotonic() - at
                took["round"] = time.monotonic() - started
                return took

            alone = [one_round(k) for k in range(rounds)]

            for i in range(args.savers):
                target = os.path.join(presets, "remote-%d.brvp" % (i + 1))
                answers = os.path.join(folder, "saver-%d.txt" % (i + 1))
                savers.append((subprocess.Popen([sys.executable, os.path.abspath(__file__), "--saver",
                                                 str(tcp_port), target, answers]), answers))
            # The savers are under way once each has been answered once.
            counted_from = time.monotonic()

            def answers_of(path):
                try:
                    with open(path) as f:
                        return [line.split(" ", 1) for line in f.read().splitlines() if " " in line]
                except OSError:
                    return []
            if not wait_for(lambda: all(answers_of(p) for _, p in savers), 900, step=0.2):
                raise SystemExit("the remote saves were not answered")
            warm = [len(answers_of(p)) for _, p in savers]
            warm_at = time.monotonic()
            beside = [one_round(k) for k in range(rounds, rounds * 2)]
            beside_end = time.monotonic()
            during = [answers_of(p)[n:] for (_, p), n in zip(savers, warm)]
            for process, _ in savers:
                process.terminate()  # by its process id
            for process, _ in savers:
                process.wait(30)
            peak_mb = peak.stop()

            saves = [a for answers in during for a in answers]
            not_ok = [a[1] for a in saves if a[1] != "FUNCTION OK Completed"]
            times = [float(a[0]) for a in saves]

            def show_rounds(label, results):
                print("  %s: round p50 %.2f s, max %.2f s" % (
                    label, statistics.median(r["round"] for r in results), max(r["round"] for r in results)))
                print("    " + ", ".join("%s p50 %.2f s max %.2f s" % (
                    step, statistics.median(r[step] for r in results), max(r[step] for r in results))
                    for step in ("add", "rename", "cut", "save")))

            print("The operator's rounds (add an input, rename it, cut it to program, save the show) on a "
                  "%.1f MB show (%d rundown rows), %d rounds alone and %d beside %d remote SavePreset loops"
                  % (len(text) / 1e6, args.rows, rounds, rounds, args.savers))
            show_rounds("alone", alone)
            show_rounds("beside the remote saves", beside)
            print("  remote saves while the operator worked: %d in %.1f s (%.2f a second), each answered in "
                  "p50 %.1f s, max %.1f s; not OK: %d%s; first answers after %.1f s" % (
                      len(saves), beside_end - warm_at, len(saves) / max(beside_end - warm_at, 1e-9),
                      statistics.median(times) if times else 0.0, max(times) if times else 0.0,
                      len(not_ok), " (%s)" % not_ok[0] if not_ok else "", warm_at - counted_from))
            print("  resident memory peak: %.0f MB" % peak_mb)
        finally:
            for process, _ in savers:
                if process.poll() is None:
                    process.terminate()  # by its process id
                    try:
                        process.wait(10)
                    except subprocess.TimeoutExpired:
                        process.kill()
            end(app)
            stop_tree(xvfb)
    return 0


if __name__ == "__main__":
    sys.exit(main())
