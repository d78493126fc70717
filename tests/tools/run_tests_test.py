#!/usr/bin/env python3
"""tools/run-tests.py, what `make test` runs, on a fixture build folder whose
one test starts a child in ctest's group and one in a session of its own:
ended by SIGINT (a terminal's Ctrl-C) or SIGTERM, the run says so, exits
with 128 + the signal and leaves nothing, its X server included; with ctest
killed (SIGKILL) under it, what ctest left is ended too and the run fails,
and the log of an earlier run is not reported as this one's; so too beside
a busy loop on every processor it may run on, where 20 s after ctest's
SIGKILL nothing of the run is left, neither a test's own X server nor one
slow to end on SIGTERM, nor the run's X server; an earlier run's log is
kept under the time it was written, the newest ten of them;
and a process a test leaves behind is let go when it ends, while the run
goes on, not left as the runner's zombie until its end; and each skipped
test is named with the reason it printed, a passing one is not."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "run-tests.py")

TEST = ('add_test(lingers "sh" "-c" "sleep 300 & echo $! >> pids; setsid sleep 301 & '
        'echo $! >> pids; echo $DISPLAY > display; wait")\n')


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)
            if int(fields[1].split()[1]) == pid:
                found.append((int(entry), fields[0].split("(", 1)[1]))
        except (OSError, ValueError, IndexError):
            continue
    return found


def read(path):
    with open(path) as f:
        return f.read()


def wait_until(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


class RunTests(unittest.TestCase):
    def test_an_ended_run_leaves_nothing(self):
        for how, status, said in (("SIGINT", 130, "ended by SIGINT"),
                                  ("SIGTERM", 143, "ended by SIGTERM"),
                                  ("ctest SIGKILL", None, "ctest was ended by SIGKILL")):
            with self.subTest(how=how), tempfile.TemporaryDirectory() as build:
                with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
                    f.write(TEST)
                # An earlier run's log, which this run must not report.
                with open(os.path.join(build, "ctest-output.log"), "w") as f:
                    f.write("1/1 Test #1: Stale.Earlier ....***Failed    0.01 sec\n")
                pids = os.path.join(build, "pids")
                run = subprocess.Popen([sys.executable, RUNNER, build, "1"], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
                try:
                    self.assertTrue(wait_until(lambda: os.path.exists(pids) and
                                               len(read(pids).split()) == 2, 60))
                    started = [int(p) for p in read(pids).split()]
                    ours = children(run.pid)
                    xvfb = [pid for pid, name in ours if name == "Xvfb"]
                    ctest = [pid for pid, name in ours if name == "ctest"]
                    self.assertEqual(len(xvfb), 1, ours)
                    self.assertTrue(read(os.path.join(build, "display")).startswith(":"))
                    if how == "ctest SIGKILL":
                        os.kill(ctest[0], signal.SIGKILL)
                    else:
                        run.send_signal(getattr(signal, how))
                    out, err = run.communicate(timeout=120)
                finally:
                    if run.poll() is None:
                        run.kill()
                        run.wait()
                left = [pid for pid in started + xvfb + ctest if alive(pid)]
                for pid in left:
                    os.kill(pid, signal.SIGKILL)
                self.assertEqual(left, [], err)
                self.assertIn(said, err)
                self.assertNotIn("Stale.Earlier", out + err)
                if status is None:
                    self.assertNotEqual(run.returncode, 0, err)
                else:
                    self.assertEqual(run.returncode, status, err)

    def test_a_killed_ctest_beside_a_busy_loop_a_core_leaves_nothing_20_s_later(self):
        # A test like an outside check: an X server of its own, a process
        # that SIGTERM does not end (a check tidying up on a loaded machine
        # for longer than it may), a child in a session of its own.
        fixture = ('add_test(holds "sh" "-c" "Xvfb -displayfd 1 -nolisten tcp > xdisplay 2>/dev/null & '
                   'echo $! >> pids; sh -c \'trap \\\"\\\" TERM; sleep 300\' & '
                   'echo $! >> pids; setsid sleep 301 & echo $! >> pids; wait")\n')
        busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                for _ in range(len(os.sched_getaffinity(0)))]
        try:
            with tempfile.TemporaryDirectory() as build:
                with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
                    f.write(fixture)
                pids = os.path.join(build, "pids")
                run = subprocess.Popen([sys.executable, RUNNER, build, "1"], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
                try:
                    self.assertTrue(wait_until(lambda: os.path.exists(pids) and len(read(pids).split()) == 3
                                               and read(os.path.join(build, "xdisplay")).strip(), 120))
                    started = [int(p) for p in read(pids).split()]
                    ours = children(run.pid)
                    xvfb = [pid for pid, name in ours if name == "Xvfb"]
                    ctest = [pid for pid, name in ours if name == "ctest"]
                    self.assertEqual((len(xvfb), len(ctest)), (1, 1), ours)
                    os.kill(ctest[0], signal.SIGKILL)
                    killed = time.monotonic()
                    everything = started + xvfb + [run.pid]
                    wait_until(lambda: not any(alive(pid) for pid in everything), 20)
                    left = [(pid, read("/proc/%d/cmdline" % pid).replace("\0", " "))
                            for pid in everything if alive(pid)]
                    after = time.monotonic() - killed
                finally:
                    out, err = run.communicate(timeout=120)
                    # Whatever the fixture started is stopped here, by its
                    # process id, however the case ended: an assertion
                    # before the kill would otherwise leave its X server.
                    if os.path.exists(pids):
                        for pid in [int(p) for p in read(pids).split()]:
                            if alive(pid):
                                os.kill(pid, signal.SIGKILL)
            self.assertEqual(left, [], "left %.0f s after ctest's SIGKILL: %s" % (after, err))
            self.assertIn("ctest was ended by SIGKILL", err)
            self.assertNotEqual(run.returncode, 0, err)
        finally:
            for loop in busy:
                loop.kill()
                loop.wait()

    def test_what_a_test_orphans_is_let_go_while_the_run_goes_on(self):
        with tempfile.TemporaryDirectory() as build:
            # The first test leaves an orphan that ends a moment later; the
            # second runs on while the orphan's end is looked for.
            with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
                f.write('add_test(Orphans "sh" "-c" "(sleep 0.3 & echo $! > orphan)")\n'
                        'add_test(RunsOn "sleep" "300")\n')
            orphan = os.path.join(build, "orphan")
            run = subprocess.Popen([sys.executable, RUNNER, build, "1"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
            try:
                self.assertTrue(wait_until(lambda: os.path.exists(orphan) and read(orphan).strip(),
                                           60))
                pid = int(read(orphan))
                self.assertTrue(wait_until(lambda: not alive(pid), 60))
                self.assertTrue(wait_until(lambda: not os.path.exists("/proc/%d" % pid), 30),
                                "the orphan is still the runner's zombie: %s" % children(run.pid))
                self.assertIsNone(run.poll())
            finally:
                run.send_signal(signal.SIGTERM)
                out, err = run.communicate(timeout=120)
            self.assertEqual(run.returncode, 143, err)

    def test_each_skip_is_named_with_its_reason(self):
        with tempfile.TemporaryDirectory() as build:
            with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
                f.write('add_test(Lacks.Tool "sh" "-c" "echo starting; echo skipped: sox is not installed; '
                        'echo more; exit 77")\n'
                        'set_tests_properties(Lacks.Tool PROPERTIES SKIP_RETURN_CODE 77)\n'
                        'add_test(Lacks.Quiet "sh" "-c" "echo no namespace here; exit 77")\n'
                        'set_tests_properties(Lacks.Quiet PROPERTIES SKIP_RETURN_CODE 77)\n'
                        'add_test(Lacks.Display "sh" "-c" "echo [ RUN ] A.B; echo x.cpp:12: Skipped; '
                        'echo no display here; echo \'[  SKIPPED ] A.B\'; exit 77")\n'
                        'set_tests_properties(Lacks.Display PROPERTIES SKIP_RETURN_CODE 77)\n'
                        'add_test(Passes "sh" "-c" "echo skipped nothing")\n')
            run = subprocess.run([sys.executable, RUNNER, build, "2"], capture_output=True,
                                 text=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertIn("Skipped (3), each with the reason it gave:", run.stdout)
            self.assertIn("* Lacks.Display: no display here\n", run.stdout)
            self.assertIn("* Lacks.Tool: skipped: sox is not installed\n", run.stdout)
            self.assertIn("* Lacks.Quiet: no namespace here\n", run.stdout)
            self.assertNotIn("* Passes", run.stdout)

    def test_earlier_logs_are_kept_and_the_summary_is_this_runs(self):
        with tempfile.TemporaryDirectory() as build:
            with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
                f.write('add_test(Now.Failing "sh" "-c" "echo now failing; exit 1")\n')
            log = os.path.join(build, "ctest-output.log")
            with open(log, "w") as f:
                f.write("1/1 Test #1: Stale.Earlier ....***Failed    0.01 sec\n")
            os.utime(log, (1e9 + 3600 * 24 * 20,) * 2)
            # Eleven runs older still, a day apart.
            for day in range(11):
                old = os.path.join(build, "ctest-output.old%02d.log" % day)
                with open(old, "w") as f:
                    f.write("run %d\n" % day)
                os.utime(old, (1e9 + 3600 * 24 * day,) * 2)
            run = subprocess.run([sys.executable, RUNNER, build, "1"], capture_output=True,
                                 text=True, timeout=120)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn("Now.Failing", run.stdout + run.stderr)
            self.assertNotIn("Stale.Earlier", run.stdout + run.stderr)
            self.assertIn("Now.Failing", read(log))
            kept = sorted(n for n in os.listdir(build)
                          if n.startswith("ctest-output.") and n != "ctest-output.log")
            stamp = time.strftime("%Y%m%d-%H%M%S", time.localtime(1e9 + 3600 * 24 * 20))
            self.assertIn("ctest-output.%s.log" % stamp, kept)
            self.assertIn("Stale.Earlier", read(os.path.join(build, "ctest-output.%s.log" % stamp)))
            # The newest ten earlier logs: the two oldest went.
            self.assertEqual(len(kept), 10, kept)
            self.assertNotIn("ctest-output.old00.log", kept)
            self.assertNotIn("ctest-output.old01.log", kept)
            self.assertIn("ctest-output.old02.log", kept)


if __name__ == "__main__":
    unittest.main()
