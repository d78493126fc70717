#!/usr/bin/env python3
"""The Makefile's stamps on a tree of its own, with a package script, CMake
and a build script that count their runs: `make configure` then `make build`
run the script and CMake once between them, a second `make build` runs
neither, and a changed package list runs both again."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

MAKEFILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Makefile")

# Each stand-in appends its name to runs.txt; CMake writes build.ninja as a
# configure does.
SCRIPT = 'echo install-deps >> "$(dirname "$0")/../runs.txt"\n'
BUILD = 'echo build >> "$(dirname "$0")/../runs.txt"\n'
CMAKE = """#!/bin/sh
echo cmake >> "{root}/runs.txt"
while [ $# -gt 0 ]; do
  if [ "$1" = -B ]; then mkdir -p "$2" && touch "$2/build.ninja"; fi
  shift
done
"""


class MakeStamps(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="brv-make-stamps-")
        self.addCleanup(shutil.rmtree, self.root, True)
        shutil.copy(MAKEFILE, os.path.join(self.root, "Makefile"))
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        for name, text in (("install-deps.sh", SCRIPT), ("build.sh", BUILD)):
            with open(os.path.join(tools, name), "w") as f:
                f.write(text)
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        cmake = os.path.join(bin_dir, "cmake")
        with open(cmake, "w") as f:
            f.write(CMAKE.format(root=self.root))
        os.chmod(cmake, 0o755)
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        self.env.pop("MAKEFLAGS", None)
        self.env.pop("MAKELEVEL", None)

    def make(self, *goals):
        """The stand-ins' runs of `make <goals>`."""
        runs = os.path.join(self.root, "runs.txt")
        if os.path.exists(runs):
            os.remove(runs)
        done = subprocess.run(["make", "--no-print-directory", "JOBS=2", *goals], cwd=self.root,
                              env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        if not os.path.exists(runs):
            return []
        with open(runs) as f:
            return f.read().split()

    def test_configure_then_build_runs_each_once(self):
        self.assertEqual(self.make("configure"), ["install-deps", "cmake"])
        self.assertEqual(self.make("build"), ["build"], "the build trusts the stamps configure left")
        self.assertEqual(self.make("build"), ["build"])

    def test_fresh_build_and_a_changed_package_list(self):
        self.assertEqual(self.make("build"), ["install-deps", "cmake", "build"])
        self.assertEqual(self.make("build"), ["build"])
        script = os.path.join(self.root, "tools", "install-deps.sh")
        later = time.time() + 5
        os.utime(script, (later, later))
        self.assertEqual(self.make("build"), ["install-deps", "cmake", "build"])

    def test_configure_always_runs(self):
        self.make("build")
        self.assertEqual(self.make("configure"), ["install-deps", "cmake"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:])
