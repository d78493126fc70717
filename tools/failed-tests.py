#!/usr/bin/env python3
"""Prints, after a failed test run, why each failed test failed, in a few
short lines at the very end, so that the tail of a long run's log (what a CI
page keeps) says it, not only the test's name: the lines of its output that
report a failure (a check's "FAIL", a GoogleTest "Failure", an error or a
traceback's last line), else its last lines.

    python3 tools/failed-tests.py BUILD_DIR [LINES]

BUILD_DIR is the build folder ctest ran in; LINES (6 unless given) is how
many lines are shown for each failed test, each cut to 160 characters."""
import os
import re
import sys

BLOCK_START = re.compile(r"^\d+/\d+ Testing: (.+)$")
FAILURE_LINE = re.compile(r"^(FAIL|SOME CHECKS FAILED)|Failure|\berror\b|Error:|Exception|SystemExit|Timeout", re.I)
WIDTH = 160


def usage(reason=None):
    print("usage: python3 tools/failed-tests.py BUILD_DIR [LINES]", file=sys.stderr)
    if reason:
        print(reason, file=sys.stderr)
    sys.exit(2)


def failed_blocks(log_path):
    """(name, output lines, result line) of each test in ctest's log that did
    not pass or skip."""
    name, output, reading, result = None, [], False, ""
    with open(log_path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            start = BLOCK_START.match(line)
            if start:
                name, output, reading, result = start.group(1), [], False, ""
                continue
            if name is None:
                continue
            if line == "Output:":
                reading = True
                continue
            if reading:
                if line == "<end of output>":
                    reading = False
                elif not (line.startswith("-----") and not output):
                    output.append(line)
                continue
            if line.startswith("Test ") and line.endswith(".") and not line.startswith("Test time"):
                result = line
                if result not in ("Test Passed.", "Test Not Run.") and "Skipped" not in result:
                    yield name, output, result
                name = None


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[1] in ("-h", "--help"):
        usage()
    build = sys.argv[1]
    lines = 6
    if len(sys.argv) == 3:
        if not sys.argv[2].isdigit() or int(sys.argv[2]) == 0:
            usage("LINES is a whole number above 0, not %s" % sys.argv[2])
        lines = int(sys.argv[2])
    log_path = os.path.join(build, "Testing", "Temporary", "LastTest.log")
    if not os.path.isfile(log_path):
        usage("%s holds no ctest log (Testing/Temporary/LastTest.log)" % build)
    blocks = list(failed_blocks(log_path))
    if not blocks:
        return 0
    print("\nWhy each failed test failed (%d):" % len(blocks))
    for name, output, result in blocks:
        reported = [line for line in output if FAILURE_LINE.search(line)]
        shown = (reported or output)[-lines:]
        print("* %s: %s" % (name, result))
        for line in shown:
            line = line.strip()
            print("  " + (line if len(line) <= WIDTH else line[: WIDTH - 3] + "..."))
    return 0


if __name__ == "__main__":
    sys.exit(main())
