#!/usr/bin/env python3
"""tools/own_group.py, which the shell-scripted checks run under: a script's
status comes back and what it left running in its group is ended; when the
runner is stopped, killed with SIGKILL, or its own starter ends, the script
and everything it started end too, a stop signal reaching the script first
(its own clean-up runs)."""

import os
import random
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "own_group.py")

# Starts a daemon-like child that outlives its starter, a plain child, and
# notes its clean-up on SIGTERM. Writes the pids it started, then "ready".
SCRIPT = """
trap 'echo cleaned >> "$D/log"; exit 143' TERM
(sleep 300 & echo $! >> "$D/pids") &
sleep 300 & echo $! >> "$D/pids"
echo "$BRV_TEST_PROCESS_GROUP $(ps -o pgid= $$ | tr -d ' ')" > "$D/group"
echo ready >> "$D/log"
wait
"""


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def carrying(marker):
    """The live processes whose environment holds `marker` (NAME=value)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if marker.encode() in f.read().split(b"\0") and alive(int(entry)):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def wait_until(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


class OwnGroup(unittest.TestCase):
    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name
        self.env = dict(os.environ, D=self.folder)
        self.started = []

    def tearDown(self):
        for pid in self.started + self.pids():
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
        self._folder.cleanup()

    def read(self, name):
        try:
            with open(os.path.join(self.folder, name)) as f:
                return f.read()
        except OSError:
            return ""

    def pids(self):
        return [int(p) for p in self.read("pids").split()]

    def test_the_status_comes_back_and_what_the_script_left_is_ended(self):
        done = subprocess.run([sys.executable, RUNNER, "bash", "-c",
                               "sleep 300 & echo $! >> \"$D/pids\"; exit 3"],
                              env=self.env, timeout=60)
        self.assertEqual(done.returncode, 3)
        self.assertEqual([p for p in self.pids() if alive(p)], [])

    def test_the_script_ends_with_everything_it_started_however_the_runner_ends(self):
        for how in ("SIGTERM", "SIGINT", "SIGKILL", "its starter killed"):
            with self.subTest(how=how):
                for name in ("pids", "log", "group"):
                    if os.path.exists(os.path.join(self.folder, name)):
                        os.remove(os.path.join(self.folder, name))
                # The starter stands for ctest: a process whose end the
                # runner must notice.
                starter = subprocess.Popen(
                    [sys.executable, "-c", "import subprocess, sys, time\n"
                     "p = subprocess.Popen(sys.argv[1:])\nprint(p.pid, flush=True)\ntime.sleep(600)",
                     sys.executable, RUNNER, "bash", "-c", SCRIPT],
                    env=self.env, stdout=subprocess.PIPE, text=True)
                self.started.append(starter.pid)
                runner = int(starter.stdout.readline())
                self.started.append(runner)
                self.assertTrue(wait_until(lambda: "ready" in self.read("log")
                                           and len(self.pids()) == 2, 30), self.read("log"))
                watched, group = self.read("group").split()
                self.assertEqual(watched, group)
                self.assertNotEqual(int(group), os.getpgrp())
                if how == "its starter killed":
                    starter.kill()
                else:
                    os.kill(runner, getattr(signal, how))
                self.assertTrue(wait_until(
                    lambda: not alive(runner) and not any(alive(p) for p in self.pids()), 30),
                    [p for p in self.pids() if alive(p)])
                if how != "SIGKILL":
                    self.assertIn("cleaned", self.read("log"))
                starter.kill()
                starter.wait()
                starter.stdout.close()

    def test_runners_killed_at_any_moment_of_their_start_leave_nothing(self):
        # SIGKILL while Python starts, between the watcher's fork and the
        # command's, before the watcher knows the group, or once the script
        # runs: each leaves no process behind, the watcher included.
        marker = "BRV_OWN_GROUP_RUN=" + self.folder
        env = dict(self.env, BRV_OWN_GROUP_RUN=self.folder)
        runners = [subprocess.Popen([sys.executable, RUNNER, "bash", "-c", SCRIPT], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                   for _ in range(40)]
        self.started += [r.pid for r in runners]
        for runner in sorted(runners, key=lambda _: random.random()):
            time.sleep(random.uniform(0, 0.02))
            runner.kill()
        for runner in runners:
            runner.wait()
        self.assertTrue(wait_until(lambda: not carrying(marker), 60), carrying(marker))


if __name__ == "__main__":
    unittest.main()
