#!/usr/bin/env python3
"""Rounds of an operator's act followed by a remote change, on a 20 MB show,
faster than the checkpoint writer can write the show. Each round the
operator presses a key of their own (through the display, xdotool) that
renames input 1 to OPIN-k, and a remote controller renames input 2 a gap
later; the next round follows the same gap after that. Every operator
state must end up in a checkpoint: a remote change that would need a
checkpoint of a newer operator state waits on its own connection until the
one before it is written.

Printed: how many of the operator's states are in a checkpoint file, the
checkpoints written and their size, how long the remote renames waited for
their answer (p50 and max), and the resident memory's peak.

The application runs under its own Xvfb with a HOME and data folder of its
own, and is stopped by its process id.

    python3 bench/operator_rounds.py build/brivane [--rounds N] [--gap SECONDS] [--rows N]
    (default 10 rounds, 0.3 s apart, 50,000 rundown rows: a show of about 20 MB)
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from outside_kit import free_port, own_xvfb, progress_phase, stop_tree, wait_for, watch_progress  # noqa: E402
from show_app import PeakWatch, app_folders, end, show_text, start_on_show, write_settings  # noqa: E402

DIGITS = ["D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D0"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default="build/brivane")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--gap", type=float, default=0.3)
    parser.add_argument("--rows", type=int, default=50000)
    args = parser.parse_args()
    watch_progress("operator_rounds.py")
    progress_phase("starting the application on the show")
    rounds = max(1, min(args.rounds, len(DIGITS) * 4))
    with tempfile.TemporaryDirectory() as folder:
        xvfb, display = own_xvfb()
        app = None
        try:
            home, data, presets = app_folders(folder)
            tcp_port = free_port()
            modifiers = [["Ctrl", "Shift"], ["Ctrl", "Alt"], ["Alt", "Shift"], ["Ctrl", "Alt", "Shift"]]
            presses = ["ctrl+shift", "ctrl+alt", "alt+shift", "ctrl+alt+shift"]
            shortcuts = [{"key": DIGITS[k % 10], "modifiers": modifiers[k // 10], "fn": "SetInputName",
                          "input": "1", "value": "OPIN-%d" % (k + 1)} for k in range(rounds)]
            write_settings(data, tcp_port, shortcuts=shortcuts)
            show = os.path.join(presets, "show.brvp")
            text = show_text(args.rows)
            with open(show, "w") as f:
                f.write(text)
            app, tcp, env = start_on_show(args.binary, folder, display, data, home, show, tcp_port, 600)
            watch = PeakWatch(app.pid)

            # The checkpoints are the way back's states (its operator's latest
            # state and the Last Preset's aside); what they hold is in the
            # parts they name.
            def checkpoint_files():
                states = glob.glob(os.path.join(data, "wayback", "states", "*.json"))
                return sorted(s for s in states if os.path.basename(s) not in ("latest.json", "last.json"))

            def kept_files():
                return checkpoint_files() + sorted(
                    glob.glob(os.path.join(data, "wayback", "parts", "*", "*")))

            waits, refused = [], []
            started = time.monotonic()
            for k in range(rounds):
                progress_phase("round %d of %d" % (k + 1, rounds))
                subprocess.run(["xdotool", "search", "--sync", "--name", "^Brivane", "windowfocus", "--sync",
                                "key", presses[k // 10] + "+" + DIGITS[k % 10][1:]],
                               env=env, check=True, timeout=60)
                time.sleep(args.gap)
                asked = time.monotonic()
                answer = tcp.ask("FUNCTION SetInputName Input=2&Value=R-%d" % (k + 1))
                waits.append(time.monotonic() - asked)
                if answer != "FUNCTION OK Completed":
                    refused.append(answer)
                time.sleep(args.gap)
            rounds_took = time.monotonic() - started

            # The writer is done once the checkpoints stop changing for 10 s.
            def settled():
                before = [(p, os.path.getsize(p)) for p in checkpoint_files()]
                time.sleep(10)
                return before == [(p, os.path.getsize(p)) for p in checkpoint_files()]
            wait_for(settled, 600, step=0)
            peak = watch.stop()

            contents = []
            for path in kept_files():
                with open(path, encoding="utf-8", errors="replace") as f:
                    contents.append(f.read())
            kept = [k + 1 for k in range(rounds)
                    if any('"OPIN-%d"' % (k + 1) in c for c in contents)]
            size = sum(os.path.getsize(p) for p in kept_files())
            print("%d rounds of an operator's key and a remote rename %.1f s apart on a %.1f MB show "
                  "(%d rundown rows), in %.1f s" % (rounds, args.gap, len(text) / 1e6, args.rows, rounds_took))
            print("  operator states in a checkpoint: %d of %d%s" % (
                len(kept), rounds, "" if len(kept) == rounds else
                " (missing: %s)" % ", ".join("OPIN-%d" % k for k in range(1, rounds + 1) if k not in kept)))
            print("  checkpoints written: %d (%.1f MB stored)" % (len(checkpoint_files()), size / 1e6))
            print("  remote renames answered in: p50 %.2f s, max %.2f s; not OK: %d%s" % (
                statistics.median(waits), max(waits), len(refused),
                " (%s)" % refused[0] if refused else ""))
            print("  resident memory peak: %.0f MB" % peak)
        finally:
            end(app)
            stop_tree(xvfb)
    return 0


if __name__ == "__main__":
    sys.exit(main())
