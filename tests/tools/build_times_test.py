#!/usr/bin/env python3
"""tools/build-times.py on a small build folder: a build.ninja that ninja
reads and a .ninja_log of two runs, in order or recompacted, with an output
the build no longer has."""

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
build CMakeFiles/cmake.verify_globs: cc
build all: phony app src/gen.h
default all
"""

# Run 1 is a cold build, which also built old.cpp.o (since moved into a
# batch); run 2, 100 s later, checked the globs (a job that writes no file)
# and rebuilt a.cpp.o and relinked app. The generator wrote two outputs in
# one job, named in the folder and by absolute path. Run 2's a.cpp.o has the
# same times and hash as run 1's old.cpp.o: two jobs all the same.
RUN_1 = [
    (0, 1000, "src/CMakeFiles/lib.dir/old.cpp.o", "aaaa"),
    (0, 1500, "src/gen.h", "gggg"),
    (0, 1500, "{build}/src/gen.cpp", "gggg"),
    (0, 2000, "src/CMakeFiles/lib.dir/a.cpp.o", "aaaa"),
    (1000, 4000, "src/CMakeFiles/lib.dir/b.cpp.o", "bbbb"),
    (4000, 4500, "app", "cccc"),
]
RUN_2 = [
    (0, 100, "CMakeFiles/cmake.verify_globs", "vvvv"),
    (0, 1000, "src/CMakeFiles/lib.dir/a.cpp.o", "aaaa"),
    (1000, 1200, "app", "cccc"),
]
BEGAN_MS = {1: 1_800_000_000_000, 2: 1_800_000_100_000}


def log_text(build, runs):
    """A .ninja_log of the given [(run, entries)]: each output's modification
    time in nanoseconds at its job's end, none for the glob check."""
    lines = ["# ninja log v5\n"]
    for run, entries in runs:
        for start, end, output, cmdhash in entries:
            mtime = 0 if "verify_globs" in output else (BEGAN_MS[run] + end) * 1_000_000
            lines.append(f"{start}\t{end}\t{mtime}\t{output.format(build=build)}\t{cmdhash}\n")
    return "".join(lines)


class BuildTimes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.build = self.dir.name
        self.write_log([(1, RUN_1), (2, RUN_2)])

    def write_log(self, runs):
        with open(os.path.join(self.build, ".ninja_log"), "w") as log:
            log.write(log_text(self.build, runs))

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
        # a.cpp.o from run 2 (1.0 s), b.cpp.o from run 1 (3.0 s), app from
        # run 2 (0.2 s), the generator once (1.5 s), the glob check (0.1
        # s); old.cpp.o not at all. A recompacted log (one entry per output
        # in no order, as CMake leaves it after a configure) counts the same.
        recompacted = [(1, [e]) for e in reversed(RUN_1[1:])] + [(2, RUN_2[1:2])] \
            + [(1, RUN_1[:1])] + [(2, RUN_2[2:])] + [(2, RUN_2[:1])]
        for runs in ([(1, RUN_1), (2, RUN_2)], recompacted):
            with self.subTest(recompacted=runs is recompacted):
                self.write_log(runs)
                out = self.run_tool()
                table = self.kinds(out)
                self.assertEqual(table["src"], (2, 4.0))
                self.assertEqual(table["all"], (5, 5.8))
                self.assertNotIn("old.cpp.o", out)
                self.assertIn("still builds", out)
                self.assertIn("from 2 of the 2 ninja runs", out)
                self.assertIn("1 entries of 1 outputs no longer built", out)

    def test_later_runs_of_an_output_replace_earlier_ones(self):
        self.with_graph()
        self.assertIn("left out: 2 earlier runs of the same outputs", self.run_tool())

    def test_last_run_counts_that_run_alone(self):
        self.with_graph()
        out = self.run_tool("--last-run")
        table = self.kinds(out)
        self.assertEqual(table["src"], (1, 1.0))
        self.assertEqual(table["all"], (3, 1.3))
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
        self.write_log([(1, RUN_1)])
        out = self.run_tool()
        self.assertIn("all from ninja run 1 of 1", out)
        self.assertEqual(self.kinds(out)["all"], (4, 7.0))
        self.assertNotIn("warm-cache", out)

    def test_a_build_from_a_warm_compiler_cache_is_told_from_a_cold_one(self):
        self.with_graph()
        warm = [(0, 1500, "src/gen.h", "gggg"), (0, 1500, "{build}/src/gen.cpp", "gggg"),
                (0, 120, "src/CMakeFiles/lib.dir/a.cpp.o", "aaaa"),
                (120, 260, "src/CMakeFiles/lib.dir/b.cpp.o", "bbbb"), (260, 900, "app", "cccc")]
        self.write_log([(1, warm)])
        out = self.run_tool()
        self.assertIn("all from ninja run 1 of 1", out)
        self.assertIn("2 of 2 object files took under 0.5 s", out)
        self.assertIn("a warm-cache build, not a cold build's cost", out)


if __name__ == "__main__":
    unittest.main()
