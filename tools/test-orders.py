#!/usr/bin/env python3
"""Runs every GoogleTest program of a build whole, shuffled with seeds drawn
anew on each run (five unless --draw says otherwise) and with any --seeds
names, and repeated three times, two programs at a time, on one Xvfb of its
own (the drawing programs on the xcb platform, the others as
ctest runs them), and prints a table of the runs with the tests that failed.
A test that passes alone but fails in one of these runs depends on what an
earlier test left behind.

Usage: taskset -c 0-10 tools/test-orders.py BUILD [--only REGEX] [--runs REGEX] [--seeds N,N...]
                                           [--draw N] [--jobs N] [--timeout S]
  BUILD     the build folder (its ctest entries name the programs and their
            environment)
  --only    programs whose file name matches REGEX (e.g. 'custom|jitsi')
  --runs    runs whose name matches REGEX ('whole', 'seed 5', 'seed', 'repeat 3')
  --seeds   shuffle seeds to run besides the drawn ones, comma-separated
            (say the ones an earlier run printed, to try its orders again)
  --draw    how many seeds to draw (5; 0 runs only the --seeds)
The seeds of the run are printed first: a failure is tried again with
`--seeds N --draw 0`. A shuffled run that fails is run again at once with its
seed: only a failure that comes back is an order fault ("FAIL n, again"); one
that passes the second time is a test that fails by chance ("FAIL n, once").
A run ended by a signal (a crash: "SIGSEGV in Suite.Test") is run again with
its seed until it crashes again, up to five more times ("SIGSEGV, again on
run 4"): a crash is never called chance, and one that did not come back is
said so with its count ("SIGSEGV, once in 6"). All of these fail the tool.
  --jobs    programs run at once (2)
  --timeout seconds one pass of a program may take (1200; a repeated run
            has it for each pass)
Exit status 0 when every run passed, 1 otherwise, 2 on wrong arguments.
Logs of failed runs stay in the folder printed at the end (none is made
when every run passed; a log that cannot be written, as on a full disk, is
said so and the run keeps its row in the table). Xvfb and the
programs are stopped by their process ids."""
import argparse
import json
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from process_list import start_xvfb  # noqa: E402

DRAWN = 5
CRASH_RERUNS = 5  # more runs of a seed whose run a signal ended, until it crashes again


def runs_for(seeds):
    """The runs of each program: whole, shuffled with each seed, repeated."""
    return [("whole", []),
            *[(f"seed {s}", ["--gtest_shuffle", f"--gtest_random_seed={s}"]) for s in seeds],
            ("repeat 3", ["--gtest_repeat=3"])]


def seed_list(text):
    """--seeds: positive whole numbers, comma-separated (GoogleTest takes
    seeds from 1 to 99999)."""
    try:
        seeds = [int(part) for part in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a list of seeds (e.g. 17,29)")
    if not seeds or any(not 1 <= s <= 99999 for s in seeds):
        raise argparse.ArgumentTypeError(f"{text!r}: each seed is from 1 to 99999")
    return seeds


def draw_seeds(count, given):
    """`count` seeds none of `given` names, new on each run of the tool: the
    orders it tries are not the same few every time."""
    rng = random.SystemRandom()
    drawn = []
    while len(drawn) < count:
        seed = rng.randint(1, 99999)
        if seed not in given and seed not in drawn:
            drawn.append(seed)
    return drawn


def programs(build):
    """Each GoogleTest program of the ctest entries, with the environment
    and folder its entries run it with (TSAN programs by their entry)."""
    out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, text=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if out.returncode != 0:
        raise SystemExit(f"ctest --show-only failed in {build}:\n{out.stderr}")
    found = {}
    for test in json.loads(out.stdout)["tests"]:
        command = test.get("command") or []
        if not command or not os.path.basename(command[0]).startswith(("brv_tests_", "brv_tsan_")):
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        env = dict(e.split("=", 1) for e in props.get("ENVIRONMENT", []))
        found.setdefault(command[0], (env, props.get("WORKING_DIRECTORY", os.path.dirname(command[0]))))
    return found


def start_run_xvfb():
    xvfb, display = start_xvfb()
    if display is None:
        xvfb.kill()
        xvfb.wait()
        raise SystemExit("Xvfb did not start")
    return xvfb, display


def failed_tests(log):
    return sorted(set(re.findall(r"^\[  FAILED  \] ([A-Za-z_][A-Za-z_0-9/]*\.[A-Za-z_0-9/]+)", log, re.M)))


def ending_signal(status):
    """The signal that ended a program of this exit status, or None: a
    negative status from Python, 128 + the signal from a shell."""
    if status < 0:
        return -status
    if 128 < status < 128 + 65:
        return status - 128
    return None


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


def running_when_ended(log):
    """The test a program was running when it ended: the last one started
    and not reported after."""
    started = re.findall(r"^\[ RUN      \] (\S+)", log, re.M)
    reported = set(re.findall(r"^\[ *(?:OK|FAILED|SKIPPED) *\] (\S+)", log, re.M))
    return next((name for name in reversed(started) if name not in reported), None)


def passes(args):
    """How many times a run goes through the program: its limit is --timeout
    for each, so a repeated run on a busy machine is not cut for its length."""
    for a in args:
        if a.startswith("--gtest_repeat="):
            return max(1, int(a.split("=", 1)[1]))
    return 1


RUNNING = set()  # the programs' process ids (each leads its own group)


def run(exe, env, cwd, args, timeout):
    """(ok, summary, log) of one run; the program's group is stopped by its
    process id when it overruns."""
    started = time.monotonic()
    p = subprocess.Popen([exe, *args], cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace", start_new_session=True)
    RUNNING.add(p.pid)
    try:
        log, _ = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        log, _ = p.communicate()
        return False, f"timeout {timeout}s", log
    finally:
        RUNNING.discard(p.pid)
    seconds = time.monotonic() - started
    crash = ending_signal(p.returncode)
    if crash is not None:
        test = running_when_ended(log)
        return False, signal_name(crash) + (f" in {test}" if test else ""), log
    if p.returncode == 0:
        return True, f"ok {seconds:.0f}s", log
    if p.returncode == 77 and not failed_tests(log):
        # A test program's status when every test it ran skipped.
        return True, f"ok {seconds:.0f}s, all skipped", log
    failed = failed_tests(log)
    if failed:
        return False, f"FAIL {len(failed)}", log
    return False, f"rc {p.returncode}", log


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--only", default="")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=1200)
    parser.add_argument("--runs", default="",
                        help="only the runs whose names match REGEX (e.g. 'whole|repeat')")
    parser.add_argument("--seeds", type=seed_list, default=[],
                        help="shuffle seeds run besides the drawn ones, comma-separated")
    parser.add_argument("--draw", type=int, default=DRAWN,
                        help=f"how many shuffle seeds to draw ({DRAWN})")
    args = parser.parse_args()
    if args.draw < 0:
        parser.error("--draw takes 0 or more")
    seeds = args.seeds + draw_seeds(args.draw, args.seeds)
    runs = [r for r in runs_for(seeds) if re.search(args.runs, r[0])]
    if not runs:
        parser.error(f"no run matches {args.runs!r}")
    if not os.path.isfile(os.path.join(args.build, "CTestTestfile.cmake")):
        parser.error(f"{args.build} is no build folder (no CTestTestfile.cmake)")
    found = programs(os.path.abspath(args.build))
    chosen = sorted(exe for exe in found if re.search(args.only, os.path.basename(exe)))
    if not chosen:
        parser.error(f"no test program matches {args.only!r}")
    logs = []  # the folder of the failed runs' logs, made at the first one
    if any(name.startswith("seed ") for name, _ in runs):
        drawn = seeds[len(args.seeds):]
        print("seeds drawn: " + (",".join(map(str, drawn)) or "none") +
              (f"; given: {','.join(map(str, args.seeds))}" if args.seeds else ""), flush=True)
    xvfb, display = start_run_xvfb()

    def stop(signum, frame):
        # Interrupted: the running programs' groups and the server, by id.
        for pid in list(RUNNING):
            try:
                os.killpg(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        xvfb.terminate()
        os._exit(1)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    results = {}
    queue = list(chosen)
    lock = threading.Lock()

    def run_again(exe, env, cwd, extra, timeout, summary, log):
        """The same order once more: an order fault fails again, a test that
        fails by chance most likely does not. A crash is run again until it
        comes back, CRASH_RERUNS more times at most: one pass tells nothing
        of a crash that comes back one run in three."""
        crashed = summary.startswith("SIG") or summary.startswith("signal ")
        tries = CRASH_RERUNS if crashed else 1
        for attempt in range(1, tries + 1):
            again_ok, _, again_log = run(exe, env, cwd, extra, timeout)
            if not again_ok:
                log += f"\n--- the same seed run again ({attempt + 1}. run) ---\n" + again_log
                return summary + (f", again on run {attempt + 1}" if crashed else ", again"), log
        return summary + (f", once in {tries + 1}" if crashed else ", once"), log

    def worker():
        while True:
            with lock:
                if not queue:
                    return
                exe = queue.pop(0)
            env, cwd = found[exe]
            env = dict(os.environ, DISPLAY=display, **env)
            env.pop("XAUTHORITY", None)
            env.setdefault("QT_QPA_PLATFORM", "offscreen")
            row = []
            for name, extra in runs:
                ok, summary, log = run(exe, env, cwd, extra, args.timeout * passes(extra))
                failed = [] if ok else failed_tests(log)
                if not ok and name.startswith("seed "):
                    summary, log = run_again(exe, env, cwd, extra, args.timeout * passes(extra), summary, log)
                if not ok:
                    try:
                        with lock:
                            if not logs:
                                logs.append(tempfile.mkdtemp(prefix="test-orders-"))
                        path = os.path.join(logs[0], f"{os.path.basename(exe)}.{name.replace(' ', '')}.log")
                        with open(path, "w") as f:
                            f.write(log)
                    except OSError as e:
                        # A full disk loses the run's log, not its row in the table.
                        print(f"{os.path.basename(exe)} {name}: its log was not kept: {e}", flush=True)
                row.append((summary, failed))
            with lock:
                results[exe] = row
                print(f"{os.path.basename(exe)}: " + " | ".join(s for s, _ in row), flush=True)

    try:
        threads = [threading.Thread(target=worker) for _ in range(max(1, args.jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        xvfb.terminate()
        xvfb.wait()

    width = max(len(os.path.basename(e)) for e in chosen)
    print()
    cells = [max([len(n), 8] + [len(results[e][i][0]) for e in chosen]) for i, (n, _) in enumerate(runs)]
    print("| " + "program".ljust(width) + " | " + " | ".join(n.ljust(c) for (n, _), c in zip(runs, cells)) + " |")
    print("|" + "-" * (width + 2) + "|" + "|".join("-" * (c + 2) for c in cells) + "|")
    all_ok = True
    for exe in chosen:
        row = results[exe]
        print("| " + os.path.basename(exe).ljust(width) + " | " +
              " | ".join(s.ljust(c) for (s, _), c in zip(row, cells)) + " |")
    for exe in chosen:
        for (summary, failed), (name, _) in zip(results[exe], runs):
            if not summary.startswith("ok"):
                all_ok = False
                why = ""
                if re.search(r", once in \d+$", summary):
                    why = (" (a crash, though it did not come back in the runs of its seed after it: a crash is"
                           " never chance; run the seed under a debugger)")
                elif re.search(r", again on run \d+$", summary):
                    why = " (crashed again with its seed: a crash that comes back in that order, not chance)"
                elif summary.endswith(", once"):
                    why = " (passed when its seed was run again: fails by chance, not by order)"
                elif summary.endswith(", again"):
                    why = " (failed again with its seed: an order fault)"
                print(f"{os.path.basename(exe)} {name}: {summary} {' '.join(failed)}{why}")
    if logs:
        print(f"logs of failed runs: {logs[0]}")
    return 0 if all_ok else 1


if __name__ == "__main__":
    sys.exit(main())
