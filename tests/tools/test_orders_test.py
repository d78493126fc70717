#!/usr/bin/env python3
"""tools/test-orders.py on a fixture build folder whose one ctest entry is a
stand-in test program: when every run passes no logs folder is left
behind, and when a run fails the folder printed at the end holds its log
(a log that cannot be written is said so, and the run keeps its row); each
run of the tool draws seeds of its own, prints them and runs them
besides the seeds given; a seed whose run crashed is run again until the
crash comes back, and a crash is never called chance."""

import os
import re
import resource
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "test-orders.py")


class TestOrders(unittest.TestCase):
    def run_with(self, status, output_bytes=0, file_limit=None):
        with tempfile.TemporaryDirectory() as build, tempfile.TemporaryDirectory() as tmp:
            program = os.path.join(build, "brv_tests_standin")
            with open(program, "w") as f:
                f.write("#!/bin/sh\nhead -c %d /dev/zero | tr '\\0' x; echo\n"
                        "[ %d = 0 ] || echo '[  FAILED  ] Standin.Fails (1 ms)'\nexit %d\n"
                        % (output_bytes, status, status))
            os.chmod(program, 0o755)
            with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
                f.write('add_test(Standin.Fails "%s")\n' % program)
            # A file size limit stands in for a full disk (Python turns the
            # limit into an error of the write).
            limit = None if file_limit is None else (
                lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit)))
            done = subprocess.run([sys.executable, TOOL, build, "--runs", "whole"], capture_output=True,
                                  text=True, timeout=120, env=dict(os.environ, TMPDIR=tmp), preexec_fn=limit)
            left = sorted(os.listdir(tmp))
            logs = [sorted(os.listdir(os.path.join(tmp, name))) for name in left]
            return done, left, logs

    def test_a_passing_run_leaves_no_logs_folder(self):
        done, left, _ = self.run_with(0)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(left, [], done.stdout)
        self.assertNotIn("logs of failed runs", done.stdout)

    def test_a_failed_run_keeps_its_log_in_the_folder_printed(self):
        done, left, logs = self.run_with(1)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(len(left), 1, done.stdout)
        printed = done.stdout.split("logs of failed runs: ")[-1].strip()
        self.assertEqual(os.path.basename(printed), left[0], done.stdout)
        self.assertEqual(logs, [["brv_tests_standin.whole.log"]])
        self.assertIn("FAIL 1 Standin.Fails", done.stdout)

    def test_a_log_that_cannot_be_written_still_leaves_the_runs_row(self):
        done, _, _ = self.run_with(1, output_bytes=400000, file_limit=200000)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("brv_tests_standin whole: its log was not kept", done.stdout)
        self.assertIn("FAIL 1 Standin.Fails", done.stdout)
        self.assertNotIn("Traceback", done.stderr)

    def test_seeds_are_drawn_anew_printed_and_run_besides_the_given(self):
        with tempfile.TemporaryDirectory() as build, tempfile.TemporaryDirectory() as tmp:
            program = os.path.join(build, "brv_tests_standin")
            seen = os.path.join(tmp, "seen")
            with open(program, "w") as f:
                f.write('#!/bin/sh\necho "$@" >> %s\nexit 0\n' % seen)
            os.chmod(program, 0o755)
            with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
                f.write('add_test(Standin.Passes "%s")\n' % program)
            drawn = []
            for _ in range(2):
                open(seen, "w").close()
                done = subprocess.run([sys.executable, TOOL, build, "--runs", "seed", "--seeds", "7", "--draw", "3"],
                                      capture_output=True, text=True, timeout=120, env=dict(os.environ, TMPDIR=tmp))
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                printed = re.search(r"^seeds drawn: ([0-9,]+); given: 7$", done.stdout, re.M)
                self.assertIsNotNone(printed, done.stdout)
                seeds = [int(s) for s in printed.group(1).split(",")]
                self.assertEqual(len(set(seeds)), 3)
                self.assertNotIn(7, seeds)
                with open(seen) as f:
                    ran = sorted(int(s) for s in re.findall(r"--gtest_random_seed=(\d+)", f.read()))
                self.assertEqual(ran, sorted([7, *seeds]), "each seed printed is run, and the given one")
                drawn.append(seeds)
            self.assertNotEqual(drawn[0], drawn[1], "a second run draws seeds of its own")

    def test_a_failing_seed_is_run_again_before_it_is_called_an_order_fault(self):
        # Each case: how many runs with a seed fail before the stand-in passes.
        for fails, summary, why in [(1, "FAIL 1, once", "fails by chance, not by order"),
                                    (99, "FAIL 1, again", "an order fault")]:
            with self.subTest(fails=fails), tempfile.TemporaryDirectory() as build, \
                    tempfile.TemporaryDirectory() as tmp:
                program = os.path.join(build, "brv_tests_standin")
                count = os.path.join(tmp, "count")
                with open(program, "w") as f:
                    f.write('#!/bin/sh\necho x >> %s\n[ "$(wc -l < %s)" -gt %d ] && exit 0\n'
                            "echo '[  FAILED  ] Standin.Orders (1 ms)'\nexit 1\n" % (count, count, fails))
                os.chmod(program, 0o755)
                with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
                    f.write('add_test(Standin.Orders "%s")\n' % program)
                done = subprocess.run([sys.executable, TOOL, build, "--runs", "seed", "--seeds", "7", "--draw", "0"],
                                      capture_output=True, text=True, timeout=120, env=dict(os.environ, TMPDIR=tmp))
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn("brv_tests_standin seed 7: %s Standin.Orders (" % summary, done.stdout)
                self.assertIn(why, done.stdout)
                with open(count) as f:
                    self.assertEqual(len(f.readlines()), 2, "the seed runs twice, no more")

    def test_a_crash_is_run_again_until_it_comes_back_and_never_called_chance(self):
        # Each case: on which runs of the seed the stand-in crashes (SIGSEGV
        # in the test it runs), what the tool says and how often it ran it.
        for crashes, summary, why, runs in [
                ("1|4|7", "SIGSEGV in Standin.Crashes, again on run 4",
                 "a crash that comes back in that order, not chance", 4),  # one run in three
                ("1", "SIGSEGV in Standin.Crashes, once in 6", "a crash is never chance", 6)]:
            with self.subTest(crashes=crashes), tempfile.TemporaryDirectory() as build, \
                    tempfile.TemporaryDirectory() as tmp:
                program = os.path.join(build, "brv_tests_standin")
                count = os.path.join(tmp, "count")
                with open(program, "w") as f:
                    f.write('#!/bin/sh\necho x >> %s\necho "[ RUN      ] Standin.Passes"\n'
                            'echo "[       OK ] Standin.Passes (0 ms)"\necho "[ RUN      ] Standin.Crashes"\n'
                            'case "$(wc -l < %s | tr -d " ")" in %s) kill -SEGV $$ ;; esac\n'
                            'echo "[       OK ] Standin.Crashes (0 ms)"\nexit 0\n' % (count, count, crashes))
                os.chmod(program, 0o755)
                with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
                    f.write('add_test(Standin.Crashes "%s")\n' % program)
                done = subprocess.run([sys.executable, TOOL, build, "--runs", "seed", "--seeds", "7", "--draw", "0"],
                                      capture_output=True, text=True, timeout=120, env=dict(os.environ, TMPDIR=tmp))
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn("brv_tests_standin seed 7: %s" % summary, done.stdout)
                self.assertIn(why, done.stdout)
                self.assertNotIn("by chance", done.stdout)
                with open(count) as f:
                    self.assertEqual(len(f.readlines()), runs, "run again until the crash came back, no more")


if __name__ == "__main__":
    unittest.main()
