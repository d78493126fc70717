#!/usr/bin/env python3
"""tools/build-times.py on a small build folder: a build.ninja that ninja
reads and a .ninja_log of two runs, with an output the build no longer has."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                    "build-times.py")

BUILD_NINJA = """\
rule cc
  command = touch $out
build src/CMakeFiles/lib.dir/a.cpp.o: cc a.cpp
build src/CMakeFiles/lib.dir/b.cpp.o: cc b.cpp
build src/gen.h src/gen.cpp: cc gen.in
build app: cc src/CMakeFiles/lib.dir/a.cpp.o src/CMakeFiles/lib.dir/b.cpp.o
build all: phony app src/gen.h
default all
"""

# Run 1 is a cold build, which also built old.cpp.o (since moved into a
# batch); run 2 rebuilt a.cpp.o and relinked app. The generator wrote two
# outputs in one job. Run 2's a.cpp.o has the same times and hash as run 1's
# old.cpp.o: two jobs all the same.
NINJA_LOG = """\
# ninja log v5
0\t1000\t1\tsrc/CMakeFiles/lib.dir/old.cpp.o\taaaa
0\t1500\t1\t{build}/src/gen.h\tgggg
0\t1500\t1\t{build}/src/gen.cpp\tgggg
0\t2000\t1\tsrc/CMakeFiles/lib.dir/a.cpp.o\taaaa
1000\t4000\t1\tsrc/CMakeFiles/lib.dir/b.cpp.o\tbbbb
4000\t4500\t1\tapp\tcccc
0\t1000\t2\tsrc/CMakeFiles/lib.dir/a.cpp.o\taaaa
1000\t1200\t2\tapp\tcccc
"""


class BuildTimes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.build = self.dir.name
        with open(os.path.join(self.build, ".ninja_log"), "w") as log:
            log.write(NINJA_LOG.format(build=self.build))

    def tearDown(self):
        self.dir.cleanup()

    def with_graph(self):
        with open(os.path.join(self.build, "build.ninja"), "w") as manifest:
            manifest.write(BUILD_NINJA)

    def run_tool(self, *args):
        done = subprocess.run([sys.executable, TOOL, self.build, *args],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def kinds(self, text):
        """{kind: (jobs, job-seconds)} from the table."""
        table = {}
        for line in text.splitlines():
            match = re.match(r"^(\w+)\s+(\d+)\s+([\d.]+)", line)
            if match:
                table[match[1]] = (int(match[2]), float(match[3]))
        return table

    def test_counts_the_latest_run_of_each_output_still_built(self):
        self.with_graph()
        out = self.run_tool()
        # a.cpp.o from run 2 (1.0 s), b.cpp.o from run 1 (3.0 s), app from
        # run 2 (0.2 s), the generator once (1.5 s); old.cpp.o not at all.
        table = self.kinds(out)
        self.assertEqual(table["src"], (2, 4.0))
        self.assertEqual(table["all"], (4, 5.7))
        self.assertNotIn("old.cpp.o", out)
        self.assertIn("still builds", out)
        self.assertIn("from 2 of the 2 ninja runs", out)
        self.assertIn("left out: 2 earlier runs of the same outputs, "
                      "1 entries of 1 outputs no longer built", out)

    def test_last_run_counts_that_run_alone(self):
        self.with_graph()
        out = self.run_tool("--last-run")
        table = self.kinds(out)
        self.assertEqual(table["src"], (1, 1.0))
        self.assertEqual(table["all"], (2, 1.2))
        self.assertIn("last ninja run of the log (run 2 of 2)", out)

    def test_without_build_ninja_every_output_of_the_log_counts_and_it_says_so(self):
        out = self.run_tool()
        table = self.kinds(out)
        # old.cpp.o counts; it shares its times and hash with run 2's
        # a.cpp.o but is a job of another run.
        self.assertEqual(table["src"], (3, 5.0))
        self.assertIn("no build.ninja", out)

    def test_a_single_cold_build_is_named_as_one_run(self):
        self.with_graph()
        with open(os.path.join(self.build, ".ninja_log"), "w") as log:
            log.write("".join(NINJA_LOG.format(build=self.build).splitlines(True)[:7]))
        out = self.run_tool()
        self.assertIn("all from ninja run 1 of 1", out)
        self.assertEqual(self.kinds(out)["all"], (4, 7.0))


if __name__ == "__main__":
    unittest.main()
