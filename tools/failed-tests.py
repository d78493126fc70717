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
characters. A result that ctest spreads over two lines (a missing regular
expression that holds a line break, or one whose outcome ctest printed on
a line of its own) is read whole, and each test that ctest ended because
the run's stop time (--stop-time) had passed is told as such, not as a test
that ran out of its own time: the timeouts ctest printed just before it
said so and every one after, each with a time below its own limit. Every
test ctest's closing list names as failed is named. ctest's own
Testing/Temporary/LastTest.log is not read: a test that runs ctest to list
the tests writes it anew in the middle of the run."""
import json
import os
import re
import subprocess
import sys

# A result line: "12/40 Test #7: name ......***Failed  0.03 sec". What
# follows the dots may hold a regular expression with a line break in it, so
# the time can stand at the start of a later line.
# The name may hold blanks (a parameterised test's value), so it ends
# where the first word ctest reports a result with follows it.
RESULT = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (.+?) \.*\s*(\*\*\*)?"
                    r"((?:Passed|Failed|Timeout|Exception|Not Run|Skipped|Disabled|"
                    r"Subprocess|Child|BAD_COMMAND|Unknown)\b.*)$")
RESULT_TIME = re.compile(r"^(.*?)\s*([\d.]+) sec$")
# A result whose outcome ctest printed on a later line (it does so for the
# results it prints after its stop-time notice): the name and dots only.
RESULT_NAME_ONLY = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (.+?) \.+\s*$")
OUTCOME = re.compile(r"^\s*(\*\*\*)?((?:Passed|Failed|Timeout|Exception|Not Run|Skipped|Disabled|"
                     r"Subprocess|Child|BAD_COMMAND|Unknown)\b.*)$")
# ctest's closing list: "	  5 - TeamsSdp.SplitLines (Timeout)".
FAILED_LIST = "The following tests FAILED:"
LISTED_FAILURE = re.compile(r"^\s+\d+ - (.+) \(([^()]*)\)$")
STOP_TIME = "The stop time has been passed"
STOP_TIME_RESULT = "Timeout: ended by the run's stop time, not by its own limit"
# ctest's own notices in its log ("[HANDLER_OUTPUT]", "[ERROR_MESSAGE]").
CTEST_MARK = re.compile(r"^\[[A-Z_]+\]")
# ctest's time limit for a test that sets none.
DEFAULT_TIMEOUT = 1500.0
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


def read_results(log):
    """(line, result) for each line of the log, where result is the (name,
    result, seconds) of a test's result that starts on that line, its lines
    read up to its time; the lines a result took are not given again."""
    lines = iter(log)
    for line in lines:
        line = line.rstrip("\n")
        result = RESULT.match(line)
        name_only = None if result else RESULT_NAME_ONLY.match(line)
        if name_only:
            # The outcome follows on the next line that is not blank.
            following = next(lines, None)
            while following is not None and not following.strip():
                following = next(lines, None)
            outcome = OUTCOME.match(following.rstrip("\n")) if following is not None else None
            if outcome:
                result = RESULT.match("%s %s" % (line.rstrip(), following.strip()))
            if not result:
                yield line, None
                if following is not None:
                    yield following.rstrip("\n"), None
                continue
        if not result:
            yield line, None
            continue
        text, rest = result.group(3), result.group(3)
        timed = RESULT_TIME.match(rest)
        while not timed:
            following = next(lines, None)
            if following is None:
                break
            text += " " + following.strip()
            timed = RESULT_TIME.match(text)
        outcome = (timed.group(1) if timed else text).strip() or "Failed"
        seconds = float(timed.group(2)) if timed else None
        yield line, (result.group(1), outcome, seconds)


def time_limits(build):
    """Each test's own time limit, as ctest in the build folder lists it, or
    None where ctest does not answer there."""
    try:
        listed = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True,
                                text=True, timeout=120)
        tests = json.loads(listed.stdout)["tests"]
    except (OSError, ValueError, KeyError, subprocess.SubprocessError):
        return None
    limits = {}
    for test in tests:
        for prop in test.get("properties", []):
            if prop.get("name") == "TIMEOUT":
                limits[test["name"]] = float(prop["value"])
    return limits


def failed_tests(log_path, limits=None):
    """(name, result, output lines) of each test the log shows failing; its
    output follows its result line up to the next test's line. The ctest
    notice that the stop time passed belongs to no test: the timeouts ctest
    printed just before it and every one after it that ended below its own
    limit are the tests the stop ended, and told so; without the limits,
    all of those. A test ctest's closing list names as failed with no
    result line read is named too, with the result that list gives."""
    failed, current, since_last_result = [], None, []
    stopped, in_failed_list = False, False

    def ended_by_stop(test):
        limit = limits.get(test[0], DEFAULT_TIMEOUT) if limits else None
        if limit is None or test[3] is None or test[3] < limit - 1:
            test[1] = STOP_TIME_RESULT

    with open(log_path, errors="replace") as log:
        for line, result in read_results(log):
            if result or START.match(line) or SUMMARY.match(line):
                current = None
            if FAILED_LIST in line:
                in_failed_list, current = True, None
                continue
            if in_failed_list:
                listed = LISTED_FAILURE.match(line)
                if listed:
                    if listed.group(1) not in [test[0] for test in failed]:
                        test = [listed.group(1), listed.group(2), [], None]
                        if stopped and test[1].startswith("Timeout"):
                            ended_by_stop(test)
                        failed.append(test)
                    continue
                in_failed_list = False
            if STOP_TIME in line:
                for test in since_last_result:
                    ended_by_stop(test)
                since_last_result = []
                stopped, current = True, None
                continue
            if result:
                name, outcome = result[0], result[1]
                if outcome.startswith("Timeout"):
                    since_last_result = [t for t in since_last_result if t[1].startswith("Timeout")]
                else:
                    since_last_result = []
                if outcome not in ("Passed", "Not Run", "Skipped") and not outcome.startswith("Passed"):
                    current = [name, outcome, [], result[2]]
                    failed.append(current)
                    if outcome.startswith("Timeout"):
                        if stopped:
                            ended_by_stop(current)
                        else:
                            since_last_result.append(current)
            elif current is not None and line.strip() and not CTEST_MARK.match(line):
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
    log = sys.argv[1]
    limits = None
    with open(log, errors="replace") as text:
        if STOP_TIME in text.read():
            limits = time_limits(os.path.dirname(os.path.abspath(log)))
    failed = failed_tests(log, limits)
    if not failed:
        return 0
    print("\nWhy each failed test failed (%d):" % len(failed))
    for name, result, output, _ in failed:
        reported = reported_lines(output)
        shown = (reported or [line.strip() for line in output])[-lines:]
        print("* %s: %s" % (name, result))
        for line in shown:
            print("  " + (line if len(line) <= WIDTH else line[: WIDTH - 3] + "..."))
    return 0


if __name__ == "__main__":
    sys.exit(main())
