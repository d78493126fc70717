#!/usr/bin/env python3
"""tools/expect_output.py judges a check by its exit status and its output
together: a check that prints what it should and exits otherwise than
expected fails, as does one that exits as expected without the words, and
the command ends with the runner. No ctest entry of the tree judges by
output through ctest's own regex properties, which ignore the status."""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TOOL = os.path.join(ROOT, "tools", "expect_output.py")


def script(text, status):
    """A command that prints `text` and exits with `status` (a negative one:
    is ended by that signal)."""
    end = f"os.kill(os.getpid(), {-status})" if status < 0 else f"sys.exit({status})"
    return [sys.executable, "-c", f"import os, sys\nprint({text!r}, flush=True)\n{end}"]


class ExpectOutput(unittest.TestCase):
    def test_the_status_and_the_patterns_judge_together(self):
        fault = "FAIL bench/x.cpp: the benchmark x is named on no page"
        cases = [
            # (what, printed, exit status, runner's options, passes, the FAIL line's words)
            ("a fault told and failed", fault, 1, ["--exit", "1", "--pass", "named on no page"], True, None),
            ("a fault told and exited 0", fault, 0, ["--exit", "1", "--pass", "named on no page"], False,
             "exited 0, expected 1"),
            ("a failure without the words", "no page read", 1, ["--exit", "1", "--pass", "named on no page"],
             False, "does not match 'named on no page'"),
            ("a failure of another status", fault, 2, ["--exit", "1", "--pass", "named on no page"], False,
             "exited 2, expected 1"),
            ("words it must not print", fault, 1, ["--exit", "1", "--fail", r"bench/x\.cpp|helper"], False,
             "matches"),
            ("a run that must pass, failing", "t 2 blocks 200", 1, ["--pass", "blocks 200"], False,
             "exited 1, expected 0"),
            ("a run ended by a signal", fault, -signal.SIGABRT, ["--exit", "1", "--pass", "no page"], False,
             f"ended by signal {signal.SIGABRT.value}"),
            ("patterns across lines", "first\nsecond", 0, ["--pass", "first.*second"], True, None),
        ]
        for what, printed, status, options, passes, why in cases:
            with self.subTest(what):
                done = subprocess.run([sys.executable, TOOL, *options, "--", *script(printed, status)],
                                      capture_output=True, text=True, timeout=60)
                self.assertIn(printed.split("\n")[0], done.stdout, "the command's output is passed through")
                self.assertEqual(done.returncode, 0 if passes else 1, done.stdout + done.stderr)
                fails = [line for line in done.stdout.splitlines() if line.startswith("FAIL ") and "python" in line]
                if why:
                    self.assertTrue(any(why in line for line in fails), done.stdout)
                else:
                    self.assertEqual(fails, [], done.stdout)

    def test_a_command_that_does_not_start_fails(self):
        done = subprocess.run([sys.executable, TOOL, "--", "/nonexistent/check"], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("did not start", done.stdout)

    def test_the_command_ends_with_the_runner(self):
        for how in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(signal=how.name), tempfile.TemporaryDirectory() as tmp:
                pid_file = os.path.join(tmp, "pid")
                command = [sys.executable, "-c",
                           f"import os, time\nopen({pid_file!r}, 'w').write(str(os.getpid()))\ntime.sleep(600)"]
                runner = subprocess.Popen([sys.executable, TOOL, "--", *command], stdout=subprocess.DEVNULL)
                try:
                    end = time.monotonic() + 60
                    while not os.path.exists(pid_file) or not open(pid_file).read():
                        self.assertIsNone(runner.poll(), "the runner ended before its command started")
                        self.assertLess(time.monotonic(), end, "the command did not start")
                        time.sleep(0.05)
                    child = int(open(pid_file).read())
                    runner.send_signal(how)
                    runner.wait(timeout=60)
                    # The command is the runner's child: once the runner is
                    # gone it is reaped by the system, so its id goes.
                    end = time.monotonic() + 60
                    while os.path.exists(f"/proc/{child}") and not _zombie(child):
                        self.assertLess(time.monotonic(), end, "the command outlived its runner")
                        time.sleep(0.05)
                finally:
                    if runner.poll() is None:
                        runner.kill()
                        runner.wait()
                    _end_left(pid_file)

    def test_no_ctest_entry_is_judged_by_its_output_alone(self):
        found = []
        for folder, dirs, files in os.walk(ROOT):
            dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
            for name in files:
                if name != "CMakeLists.txt" and not name.endswith(".cmake"):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if re.search(r"\b(PASS_REGULAR_EXPRESSION|FAIL_REGULAR_EXPRESSION|WILL_FAIL)\b",
                                     line.split("#", 1)[0]):
                            found.append(f"{os.path.relpath(path, ROOT)}:{number}: {line.strip()[:80]}")
        self.assertEqual(found, [], "judge these through ${BRV_EXPECT_OUTPUT} --exit N --pass ... -- COMMAND")


def _end_left(pid_file):
    """Ends the command that wrote `pid_file` if it outlived the check (its
    command line names the file, so no other process is taken for it)."""
    try:
        pid = int(open(pid_file).read())
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            if pid_file.encode() in f.read():
                os.kill(pid, signal.SIGKILL)
    except (OSError, ValueError):
        pass


def _zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


if __name__ == "__main__":
    unittest.main()
