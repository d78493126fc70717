#!/usr/bin/env python3
"""tools/run-tests.py, what `make test` runs, on a fixture build folder whose
one test starts a child in ctest's group and one in a session of its own:
ended by SIGINT (a terminal's Ctrl-C) or SIGTERM, the run says so, exits
with 128 + the signal and leaves nothing, its X server included; with ctest
killed (SIGKILL) under it, what ctest left is ended too and the run fails,
and the log of an earlier run is not reported as this one's; an earlier
run's log is kept under the time it was written, the newest ten of them;
and a process a test leaves behind is let go when it ends, while the run
goes on, not left as the runner's zombie until its end."""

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
