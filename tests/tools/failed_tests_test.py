#!/usr/bin/env python3
"""tools/failed-tests.py on a small ctest output log: a GoogleTest failure
is repeated with the lines that say what was expected and what came, an
outside check with its FAIL lines, and a test that passed is not named; a
result spread over two lines is read whole and the run's stop time is told
apart from a test's own time limit, for every test it ended, on a recorded
run that ctest stopped."""

import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                    "failed-tests.py")

LOG = """\
      Start    1: Macros.Plays
   1/3 Test    #1: Macros.Plays .....................   Passed    0.10 sec
      Start    2: Macros.KeepsSecrets
   2/3 Test    #2: Macros.KeepsSecrets ..............***Failed    0.52 sec
Running main() from gtest
[ RUN      ] Macros.KeepsSecrets
tests/control/macro_test.cpp:442: Failure
Expected equality of these values:
  played()
    Which is: { "rtmp://h/live/***" }
  expected
    Which is: { "rtmp://h/live/key" }
[  FAILED  ] Macros.KeepsSecrets (12 ms)
      Start    3: control.shortcuts_outside
   3/3 Test    #3: control.shortcuts_outside ........***Failed    9.00 sec
starting the application
FAIL: F5 cut nothing
a last line
67% tests passed, 2 tests failed out of 3
"""


class FailedTests(unittest.TestCase):
    def test_each_failed_test_says_why(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "ctest-output.log")
            with open(log, "w") as f:
                f.write(LOG)
            run = subprocess.run([sys.executable, TOOL, log], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        out = run.stdout
        self.assertIn("Why each failed test failed (2):", out)
        self.assertNotIn("Macros.Plays", out)
        gtest = out[out.index("* Macros.KeepsSecrets: Failed"):out.index("* control.shortcuts_outside")]
        for line in ("macro_test.cpp:442: Failure", "Expected equality", 'Which is: { "rtmp://h/live/***" }',
                     'Which is: { "rtmp://h/live/key" }'):
            self.assertIn(line, gtest)
        self.assertNotIn("[  FAILED  ]", gtest)
        check = out[out.index("* control.shortcuts_outside: Failed"):]
        self.assertIn("FAIL: F5 cut nothing", check)
        self.assertNotIn("a last line", check)

    def test_a_result_over_two_lines_and_the_stop_time(self):
        log_text = """\
      Start    1: layering.kit_stray_include_fails
      Start    2: app.slow_outside
      Start    3: app.hung_outside
   1/4 Test    #1: layering.kit_stray_include_fails ...***Failed  Required regular expression not found. Regex=[ui/kit/a.cpp:3 includes
]  0.05 sec
no file of the UI kit includes a window above it
   2/4 Test    #3: app.hung_outside ...................***Timeout 120.02 sec
waiting for the window
   3/4 Test    #4: Members/Scalars.Read/40-byte object <23-E5 41-9C 00-00> ...   Passed    0.20 sec
   4/4 Test    #2: app.slow_outside ...................***Timeout  41.30 sec
opening the show
[ERROR_MESSAGE]
The stop time has been passed. Stopping all tests.
[HANDLER_OUTPUT]The stop time has been passed. Stopping all tests.

25% tests passed, 3 tests failed out of 4
"""
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "ctest-output.log")
            with open(log, "w") as f:
                f.write(log_text)
            run = subprocess.run([sys.executable, TOOL, log], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        out = run.stdout
        self.assertIn("Why each failed test failed (3):", out)
        self.assertNotIn("Members/Scalars", out)
        kit = out[out.index("* layering.kit_stray_include_fails: Failed  Required regular expression"):
                  out.index("* app.hung_outside")]
        self.assertIn("no file of the UI kit", kit)
        hung = out[out.index("* app.hung_outside: Timeout\n"):out.index("* app.slow_outside")]
        self.assertIn("waiting for the window", hung)
        slow = out[out.index("* app.slow_outside: Timeout: ended by the run's stop time"):]
        self.assertIn("opening the show", slow)
        self.assertNotIn("stop time has been passed", slow)

    def test_a_recorded_run_ended_by_its_stop_time(self):
        # A run of ctest 3.25 with --stop-time, recorded with the tests it
        # ran: ctest prints the results after its notice with the outcome on
        # a line of its own, and ends every running test as "Timeout".
        import shutil
        fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "stopped_run")
        with tempfile.TemporaryDirectory() as tmp:
            for name in ("CTestTestfile.cmake", "ctest-output.log"):
                shutil.copy(os.path.join(fixture, name), tmp)
            run = subprocess.run([sys.executable, TOOL, os.path.join(tmp, "ctest-output.log")],
                                 capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        out = run.stdout
        self.assertIn("Why each failed test failed (6):", out)
        stopped = "Timeout: ended by the run's stop time, not by its own limit"
        for name, result, why in (("Early.Fails", "Failed", "FAIL the cut reached nothing"),
                                  ("Own.Limit", "Timeout", "waiting for the window"),
                                  ("app.slow_outside", stopped, "opening the show"),
                                  ("TeamsSdp.SplitLines", stopped, "splitting"),
                                  ("Late.Waits", stopped, None),
                                  ("net.busy_outside", stopped, "asking again")):
            with self.subTest(name=name):
                self.assertIn("* %s: %s\n" % (name, result), out)
                if why:
                    self.assertIn("* %s: %s\n  %s\n" % (name, result, why), out)
        self.assertNotIn("Quick.Passes", out)


if __name__ == "__main__":
    unittest.main()
