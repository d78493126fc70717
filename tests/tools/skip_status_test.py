#!/usr/bin/env python3
"""A GoogleTest entry is a skip only by its program's exit status: a drawing
program run where it cannot draw skips its test, and the same skip followed
by a failure (the program ended with status 3 after its main, or aborted by
GoogleTest at the end of its run) fails the entry, read by ctest from the
entries the build wrote for the program.

Usage: skip_status_test.py PROGRAM EXIT_AFTER_MAIN_LIBRARY CTEST"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

if len(sys.argv) != 4 or any(a.startswith("-") for a in sys.argv[1:]):
    print("usage: python3 tests/tools/skip_status_test.py PROGRAM EXIT_AFTER_MAIN_LIBRARY CTEST", file=sys.stderr)
    sys.exit(2)
PROGRAM, EXIT_AFTER_MAIN, CTEST = sys.argv[1:4]
ENTRIES = os.path.join(os.path.dirname(PROGRAM), os.path.basename(PROGRAM) + "_entries.cmake")


def quoted(text):
    return "[==[" + text + "]==]"


class SkipStatus(unittest.TestCase):
    def ctest(self, folder, *args):
        return subprocess.run([CTEST, "--test-dir", folder, *args], capture_output=True, text=True, timeout=600)

    def first_entry(self, folder):
        listed = self.ctest(folder, "--show-only=json-v1")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        names = [t["name"] for t in json.loads(listed.stdout)["tests"]
                 if (t.get("command") or [""])[0] == PROGRAM]
        self.assertTrue(names, "the program's entries: %s" % ENTRIES)
        return names[0]

    def test_a_skip_followed_by_a_failure_fails_its_entry(self):
        # Each case: what the entry's environment adds, and how ctest reads it.
        cases = [("nothing", [], "Skipped"),
                 ("status 3 after main", ["LD_PRELOAD=" + EXIT_AFTER_MAIN], "Failed"),
                 ("an abort at the run's end", ["GTEST_OUTPUT=xml:/dev/null/no/folder/"], "Failed")]
        for what, environment, verdict in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
                    f.write("include(%s)\n" % quoted(ENTRIES))
                name = self.first_entry(folder)
                # Offscreen, where a drawing program skips every test.
                env = ";".join(["QT_QPA_PLATFORM=offscreen", *environment])
                with open(os.path.join(folder, "CTestTestfile.cmake"), "a") as f:
                    f.write("set_tests_properties(%s PROPERTIES ENVIRONMENT %s)\n" % (quoted(name), quoted(env)))
                ran = self.ctest(folder, "-R", "^%s$" % re.escape(name), "--verbose")
                self.assertIn("[  SKIPPED ]", ran.stdout, "the test skipped first:\n" + ran.stdout)
                failed = "The following tests FAILED" in ran.stdout
                skipped = "(Skipped)" in ran.stdout
                self.assertEqual((failed, skipped), (verdict == "Failed", verdict == "Skipped"), ran.stdout)
                self.assertEqual(ran.returncode != 0, failed, ran.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
