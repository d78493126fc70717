#!/usr/bin/env python3
"""Runs every test, as `make test` does: ctest inside one X server (Xvfb),
and ends the whole run, however it is ended, leaving nothing running.

    python3 tools/run-tests.py BUILD JOBS [CTEST ARGUMENT...]

ctest runs in the build folder BUILD with JOBS jobs and writes
BUILD/ctest-output.log; after a failed run tools/failed-tests.py repeats why
each test failed at the end, from this run's log only. Each test skipped
(its exit code its SKIP_RETURN_CODE: what this machine lacks) is named with
the reason it printed, from BUILD/ctest-results.xml (ctest's JUnit file of
this run, which holds every test's output), just before that. The log of an
earlier run is kept beside it, named by the time that run's log was last
written (BUILD/ctest-output.20270103-041500.log), the newest KEPT_LOGS of
them; older ones are removed. The X server (1920x1080x24, -noreset: a server
that resets each time its last client leaves refuses a test connecting
during the reset) is the display of the drawing tests and of the tests that
start the application; the rest stay offscreen.

ctest and the X server run in sessions of their own, so a terminal's Ctrl-C
reaches this runner, not them (ctest runs on after SIGINT, and the X server
would end under the tests still running). On SIGINT, SIGTERM or SIGHUP the
runner says so, sends SIGTERM to ctest's process group (ctest and the
checks in it; every test is tied to ctest and ends with it), waits for all
the run started to end (SIGTERM to what is left after 20 s, SIGKILL 10 s
later), then ends the X server, and
exits with 128 + the signal. When ctest itself is ended by a signal (kill
-9), what it started gets SIGTERM at once and SIGKILL 8 s later, then the X
server goes: nothing of the run is left 20 s after, on a loaded machine too.
Whatever the run started comes to this runner
when its parent ends (it is their subreaper), so nothing is missed. Killed
itself (SIGKILL), the runner takes ctest and the X server with it: both get
SIGTERM when it ends."""
import ctypes
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from process_list import processes, start_xvfb  # noqa: E402

STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
# Logs of earlier runs kept beside the current one.
KEPT_LOGS = 10
LOG_NAME = "ctest-output.log"
RESULTS_NAME = "ctest-results.xml"
# The line of a skipped test's output that says why: a check's own, or the
# message under GoogleTest's "file:line: Skipped".
SKIP_REASON = re.compile(r"^\s*skip(ped|ping)?\b", re.I)
GTEST_SKIPPED = re.compile(r":\d+: Skipped$")
WIDTH = 160
PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
_prctl = ctypes.CDLL(None, use_errno=True).prctl


def say(text):
    """A line on standard error, ignoring a reader that is gone."""
    try:
        os.write(2, ("make test: %s\n" % text).encode())
    except OSError:
        pass


def end_with_this_runner():
    """Run in a started program before its exec: SIGTERM when the runner ends."""
    _prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def reap_adopted(keep):
    """Lets the ended processes the run adopted go while ctest runs. Each
    test program's watcher outlives its program and ends as this runner's
    orphan; left as zombies, a whole run's would hold thousands of process
    ids until its end. A child in `keep` (ctest, the X server) is left to
    its own Popen's wait, which would read a status taken here as a clean
    exit."""
    while True:
        try:
            ended = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        except ChildProcessError:
            return
        if ended is None or ended.si_pid in keep:
            return
        os.waitpid(ended.si_pid, 0)


def left_running(spare=()):
    """The live processes of the run (this runner's descendants), deepest
    last, but those in `spare` (the X server)."""
    reap()
    table, children = {}, {}
    for pid, state, parent, _ in processes():
        table[pid] = state
        children.setdefault(parent, []).append(pid)
    found, todo = [], [os.getpid()]
    while todo:
        for child in children.get(todo.pop(0), []):
            found.append(child)
            todo.append(child)
    return [pid for pid in found if table[pid] != "Z" and pid not in spare]


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()[:160]
    except OSError:
        return "?"


def kill(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass


# How long the run's processes are given, once ctest has gone, to end by
# themselves (tied to ctest, they are ending already), then on SIGTERM,
# before SIGKILL. ctest ended by a signal left its tests in the middle: they
# get SIGTERM at once, and whatever has not ended 8 s later SIGKILL, so that
# on a loaded machine too nothing of the run (a check's own X server, the
# run's) is left after 20 s.
AFTER_CTEST = (20, 10)
AFTER_KILLED_CTEST = (0, 8)


def end_all(spare, name_them, times=AFTER_CTEST):
    """Ends the run's processes (but `spare`): each test is tied to ctest
    and ends with it, so they are given times[0] seconds to end on their
    own; what is left then gets SIGTERM (so does any process that appears
    meanwhile, started on the way out), and SIGKILL times[1] seconds later,
    deepest first, until none is. Names what it ends when `name_them`."""
    termed = set()
    for grace, number in ((times[0], None), (times[1], signal.SIGTERM), (30, signal.SIGKILL)):
        left = left_running(spare)
        end = time.monotonic() + grace
        while True:
            if number:
                for pid in reversed(left):
                    if number == signal.SIGTERM:
                        if pid in termed:
                            continue
                        termed.add(pid)
                        if name_them:
                            say("left running after the tests, ended: %d %s" % (pid, command_line(pid)))
                    kill(pid, number)
            if not left or time.monotonic() >= end:
                break
            time.sleep(0.1)
            left = left_running(spare)
        if not left:
            return


def start_run_xvfb():
    """The run's X server and its display name (":N"), apart from the
    terminal and ending with this runner."""
    xvfb, display = start_xvfb(start_new_session=True, preexec_fn=end_with_this_runner)
    if display is None:
        stop_xvfb(xvfb)
        say("the X server (Xvfb) did not start")
        sys.exit(1)
    return xvfb, display


def stop_xvfb(xvfb):
    """Ends the run's X server: SIGTERM, SIGKILL after 3 s."""
    xvfb.terminate()
    try:
        xvfb.wait(3)
    except subprocess.TimeoutExpired:
        xvfb.kill()
        xvfb.wait()


def earlier_logs(build):
    """The kept logs of earlier runs in BUILD, oldest first."""
    paths = [os.path.join(build, n) for n in os.listdir(build)
             if n.startswith("ctest-output.") and n.endswith(".log") and n != LOG_NAME]
    return sorted(paths, key=lambda p: (os.path.getmtime(p), p))


def keep_earlier_log(build):
    """Moves BUILD/ctest-output.log, an earlier run's, to a name of the time
    it was last written, and removes all but the newest KEPT_LOGS such logs."""
    log = os.path.join(build, LOG_NAME)
    if os.path.exists(log):
        stamp = time.strftime("%Y%m%d-%H%M%S", time.localtime(os.path.getmtime(log)))
        kept = os.path.join(build, "ctest-output.%s.log" % stamp)
        number = 1
        while os.path.exists(kept):
            number += 1
            kept = os.path.join(build, "ctest-output.%s-%d.log" % (stamp, number))
        os.replace(log, kept)
    for old in earlier_logs(build)[:-KEPT_LOGS]:
        os.remove(old)


def skipped_tests(results):
    """(name, reason) of each test the JUnit file `results` shows skipped:
    the message of a GoogleTest skip, else the first line of its output that
    says it skips, else its last line."""
    import xml.etree.ElementTree as ElementTree

    try:
        cases = ElementTree.parse(results).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError):
        return []
    found = []
    for case in cases:
        if case.find("skipped") is None:
            continue
        output = [line.strip() for line in (case.findtext("system-out") or "").splitlines() if line.strip()]
        told = [after for line, after in zip(output, output[1:]) if GTEST_SKIPPED.search(line)]
        reason = next(iter(told), None) or next((line for line in output if SKIP_REASON.match(line)),
                                                output[-1] if output else "")
        found.append((case.get("name"), reason or "(it said nothing of why)"))
    return found


def print_skipped(results):
    skipped = skipped_tests(results)
    if skipped:
        print("\nSkipped (%d), each with the reason it gave:" % len(skipped))
        for name, reason in skipped:
            print("* %s: %s" % (name, reason if len(reason) <= WIDTH else reason[: WIDTH - 3] + "..."), flush=True)


def main(argv):
    if len(argv) < 3 or not os.path.isdir(argv[1]) or not argv[2].isdigit():
        print("usage: python3 tools/run-tests.py BUILD JOBS [CTEST ARGUMENT...]", file=sys.stderr)
        return 2
    build, jobs, extra = argv[1], argv[2], argv[3:]
    failed_tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "failed-tests.py")
    stopped = []

    def stop(number, _frame):
        if not stopped:
            stopped.append(number)

    for number in STOP_SIGNALS:
        signal.signal(number, stop)
    _prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    xvfb, display = start_run_xvfb()
    spare = (xvfb.pid,)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="offscreen")
    env.pop("XAUTHORITY", None)
    # A log of an earlier run must not be read as this one's (ctest ended by
    # a signal writes none): it is kept under its own name.
    log = os.path.join(build, LOG_NAME)
    keep_earlier_log(build)
    results = os.path.abspath(os.path.join(build, RESULTS_NAME))
    if os.path.exists(results):
        os.remove(results)
    ctest = subprocess.Popen(["ctest", "--output-on-failure", "-j", jobs, "--output-log",
                              LOG_NAME, "--output-junit", results] + extra, cwd=build, env=env,
                             start_new_session=True, preexec_fn=end_with_this_runner)
    status = None
    while status is None and not stopped:
        try:
            status = ctest.wait(0.2)
        except subprocess.TimeoutExpired:
            reap_adopted((ctest.pid, xvfb.pid))
    if stopped:
        name = signal.Signals(stopped[0]).name
        say("%s: ending the run: ctest and every test it started, then the X server" % name)
        try:
            os.killpg(ctest.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        end_all(spare, name_them=False)
        stop_xvfb(xvfb)
        reap()
        say("ended by %s; nothing of the run is left running" % name)
        return 128 + stopped[0]
    if status < 0:
        say("ctest was ended by %s: ending what it started, then the X server"
            % signal.Signals(-status).name)
    end_all(spare, name_them=status >= 0, times=AFTER_CTEST if status >= 0 else AFTER_KILLED_CTEST)
    stop_xvfb(xvfb)
    reap()
    print_skipped(results)
    if status != 0 and os.path.exists(log):
        subprocess.run([sys.executable, failed_tests, log])
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
