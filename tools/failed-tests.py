#!/usr/bin/env python3
"""Prints, after a failed test run, why each failed test failed, in a few
short lines at the very end, so that the tail of a long run's log (what a CI
page keeps) says it, not only the test's name: the lines of its output that
report a failure (a check's "FAIL", a GoogleTest "Failure" with the lines
under it that say what was expected and what came, an error or a
traceback's last line), else its last lines.

    python3 tools/failed-tests.py LOG [LINES]

LOG is the file `ctest --output-on-failure --output-log LOG` wrote (the
Makefile's test target writes build/ctest-output.log); LINES (10 unless
given) is how many lines are shown for each failed test, each cut to 160
characters. ctest's own Testing/Temporary/LastTest.log is not read: a test
that runs ctest to list the tests writes it anew in the middle of the run."""
import os
import re
import sys

RESULT = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (.+?) \.*\s*(\*\*\*)?(\w[\w :]*?)\s+[\d.]+ sec$")
START = re.compile(r"^\s+Start\s+\d+: ")
SUMMARY = re.compile(r"^\d+% tests passed")
FAILURE_LINE = re.compile(r"^(FAIL|SOME CHECKS FAILED)|Failure|\berror\b|Error:|Exception|SystemExit|Timeout", re.I)
# A GoogleTest failure's own lines ("Expected equality of these values:",
# "Which is: ...") follow its "Failure" line up to the next test marker.
GTEST_FAILURE = re.compile(r":\d+: Failure$")
GTEST_MARKER = re.compile(r"^\[ *[A-Z ]+ *\]")
FAILURE_DETAIL_LINES = 5
WIDTH = 160


def usage(reason=None):
    print("usage: python3 tools/failed-tests.py LOG [LINES]", file=sys.stderr)
    if reason:
        print(reason, file=sys.stderr)
    sys.exit(2)


def failed_tests(log_path):
    """(name, result, output lines) of each test the log shows failing; its
    output follows its result line up to the next test's line."""
    failed, current = [], None
    with open(log_path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            result = RESULT.match(line)
            if result or START.match(line) or SUMMARY.match(line):
                current = None
            if result and result.group(3) not in ("Passed", "Not Run", "Skipped"):
                current = (result.group(1), result.group(3), [])
                failed.append(current)
            elif current is not None and line.strip():
                current[2].append(line)
    return failed


def reported_lines(output):
    """The lines of a failed test's output that say why it failed: each
    failure line, and under a GoogleTest failure the few lines it explains
    itself in."""
    reported, detail = [], 0
    for line in output:
        if GTEST_MARKER.match(line):
            detail = 0
        if FAILURE_LINE.search(line):
            reported.append(line.strip())
            detail = FAILURE_DETAIL_LINES if GTEST_FAILURE.search(line) else 0
        elif detail > 0:
            reported.append("  " + line.strip())
            detail -= 1
    return reported


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[1] in ("-h", "--help"):
        usage()
    lines = 10
    if len(sys.argv) == 3:
        if not sys.argv[2].isdigit() or int(sys.argv[2]) == 0:
            usage("LINES is a whole number above 0, not %s" % sys.argv[2])
        lines = int(sys.argv[2])
    if not os.path.isfile(sys.argv[1]):
        usage("%s is no file (ctest --output-log writes it)" % sys.argv[1])
    failed = failed_tests(sys.argv[1])
    if not failed:
        return 0
    print("\nWhy each failed test failed (%d):" % len(failed))
    for name, result, output in failed:
        reported = reported_lines(output)
        shown = (reported or [line.strip() for line in output])[-lines:]
        print("* %s: %s" % (name, result))
        for line in shown:
            print("  " + (line if len(line) <= WIDTH else line[: WIDTH - 3] + "..."))
    return 0


if __name__ == "__main__":
    sys.exit(main())
