#!/usr/bin/env python3
"""bench/ab_compare.py judging a log of runs it printed: the rounds whose
runs starved (distinct pictures below 95 % of the frames) or met a load
more than twice the other's are marked as not comparable and give no
ratio, and each figure's spread and verdict come from the others, with the
direction that is better for it; FFmpeg's own figures are the reference and
name no better build. A build of the earlier commit that is stopped or
fails ends the script with one line saying so and the build's exit code,
not a traceback."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "ab_compare.py")


def bench_output(distinct, cpu_per_picture, gui, faults, ffmpeg_distinct=900, times=1.9, ffmpeg_cpu=0.007):
    return (
        "Brivane, main window shown: 1500 program pictures drawn (0 flywheel redraws) = 50.0 a second; "
        "900 frames recorded, of the 900 measured %d distinct pictures = 29.7 a second (1.1 %% repeat the one "
        "before); CPU 12.0 s = 0.40 cores, %.3f CPU-s per distinct picture\n"
        "  CPU by thread: GUI thread %.1f s, the software renderer's threads 6.0 s (4 threads), the rest 3.0 s; "
        "%d minor page faults; the monitor views 640x360\n"
        "FFmpeg (two looping decodes, scale, overlay): 900 frames, %d distinct pictures = 30.0 a second; "
        "CPU 6.0 s = 0.20 cores, %.4f CPU-s per distinct picture; 30.5 s from start to end (kept real time)\n"
        "ratio: Brivane needs %.1f times FFmpeg's CPU per distinct picture\n"
        % (distinct, cpu_per_picture, gui, faults, ffmpeg_distinct, ffmpeg_cpu, times))


def run_block(which, commit, number, position, load_before, load_most, output):
    return ("\n=== %s %s, round %d (%s of the round; load %.2f before) ===\n%s"
            "=== end of %s, round %d: load at most %.2f while it ran ===\n"
            % (which, commit, number, position, load_before, output, which, number, load_most))


def judged(log):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(log)
    try:
        done = subprocess.run([sys.executable, TOOL, "--from-log", f.name], capture_output=True, text=True,
                              timeout=60)
    finally:
        os.remove(f.name)
    return done


def figure_line(text, name):
    for line in text.splitlines():
        if line.strip().startswith(name):
            return line
    raise AssertionError("no line for %s in:\n%s" % (name, text))


# Stand-ins for git and cmake, so that the script's own steps run: git
# names every commit and checks one out as an empty folder; cmake makes a
# build folder, and a build in the earlier commit's folder is stopped by
# SIGTERM (or fails) as a build stopped by hand would be.
FAKE_GIT = """#!/bin/sh
case "$*" in
  *rev-parse*--short*) echo 1234abcd ;;
  *rev-parse*) echo 6ba90bab6ba90bab6ba90bab6ba90bab6ba90bab ;;
  *"worktree add"*) mkdir -p "$6" ;;
esac
"""
FAKE_CMAKE = """#!/bin/sh
case "$*" in
  *--build*brv-ab-*) [ "$AB_EARLIER" = fails ] && exit 3; kill -TERM $$ ;;
  *-B*) mkdir -p "$4" && touch "$4/build.ninja" ;;
esac
exit 0
"""


class AbCompare(unittest.TestCase):
    def test_a_stopped_earlier_build_is_said_in_a_line(self):
        with tempfile.TemporaryDirectory() as root:
            tree = os.path.join(root, "tree")
            tools = os.path.join(root, "bin")
            os.makedirs(os.path.join(tree, "bench"))
            os.makedirs(tools)
            shutil.copy(TOOL, os.path.join(tree, "bench", "ab_compare.py"))
            for name, text in (("git", FAKE_GIT), ("cmake", FAKE_CMAKE)):
                with open(os.path.join(tools, name), "w") as f:
                    f.write(text)
                os.chmod(os.path.join(tools, name), 0o755)
            for how, code, said in (("stopped", 128 + 15, "was stopped (SIGTERM)"),
                                    ("fails", 3, "failed with exit code 3")):
                with self.subTest(how):
                    env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], AB_EARLIER=how)
                    done = subprocess.run([sys.executable, os.path.join(tree, "bench", "ab_compare.py"), "6ba90bab",
                                           "--build", os.path.join(root, "build"), "--rounds", "1"],
                                          env=env, capture_output=True, text=True, timeout=60)
                    self.assertEqual(done.returncode, code, done.stderr)
                    self.assertNotIn("Traceback", done.stderr)
                    self.assertIn("ab_compare: building the earlier commit 6ba90bab's brivane in ", done.stderr)
                    self.assertIn(said + ", so nothing was compared.", done.stderr)

    def test_starved_and_loaded_rounds_are_not_compared(self):
        log = "+ cmake --build build\n"
        # Round 1: comparable, this tree cheaper. Round 2: both starved.
        # Round 3: this tree's run met four times the load.
        log += run_block("earlier", "aaaa1111", 1, "first", 2.0, 2.2, bench_output(890, 0.020, 3.0, 1200))
        # FFmpeg's run beside this tree happened to cost 4 % less.
        log += run_block("this tree", "bbbb2222", 1, "second", 2.1, 2.3,
                         bench_output(895, 0.016, 2.0, 1000, ffmpeg_cpu=0.00672))
        log += run_block("this tree", "bbbb2222", 2, "first", 2.0, 2.4, bench_output(109, 0.110, 9.0, 5000))
        log += run_block("earlier", "aaaa1111", 2, "second", 2.4, 2.5, bench_output(46, 0.260, 9.0, 5000))
        log += run_block("earlier", "aaaa1111", 3, "first", 2.0, 2.0, bench_output(890, 0.021, 3.2, 1300))
        log += run_block("this tree", "bbbb2222", 3, "second", 6.0, 8.0, bench_output(880, 0.030, 4.0, 900))
        done = judged(log)
        self.assertEqual(done.returncode, 0, done.stderr)
        out = done.stdout
        rounds = re.split(r"^round \d+ ", out, flags=re.M)
        self.assertIn("(earlier first;", out)
        self.assertIn("round 2 (this tree first;", out)
        self.assertIn("small show cannot be compared: distinct pictures below 95 % of the frames measured "
                      "(earlier 46 of 900, this tree 109 of 900)", rounds[2])
        shown = [l for l in rounds[2].splitlines() if "(small show)" in l]
        self.assertEqual(len(shown), 8)
        self.assertTrue(all(l.endswith("cannot be compared") for l in shown), shown)
        self.assertIn("ratio 1.00", figure_line(rounds[2], "CPU-s per distinct picture (FFmpeg)"))
        self.assertIn("cannot be compared: the machine's load changed more than 2fold between them", rounds[3])
        self.assertNotIn("ratio", rounds[3].split("over the rounds")[0])
        self.assertIn("ratio 0.80", figure_line(rounds[1], "CPU-s per distinct picture (small show)"))
        summary = out.split("over the rounds that can be compared")[1]
        # Only round 1 counts: lower is better for CPU and page faults,
        # higher for pictures.
        self.assertIn("lower is better: this tree better by 20.0 %; one round, no spread",
                      figure_line(summary, "CPU-s per distinct picture (small show)"))
        self.assertIn("lower is better: this tree better by 33.3 %", figure_line(summary, "GUI thread CPU-s"))
        self.assertIn("higher is better: this tree better by 0.6 %",
                      figure_line(summary, "distinct pictures (small show)"))
        # FFmpeg's own figures are the reference: no build is better there,
        # whatever their spread; the ratio to FFmpeg is the build's.
        for name in ("cores (FFmpeg)", "CPU-s per distinct picture (FFmpeg)", "distinct pictures (FFmpeg)"):
            line = figure_line(summary, name)
            self.assertIn("the reference: no build changes it", line)
            self.assertNotIn("better", line.split("the reference")[0])
            self.assertNotIn("is better", line)
        self.assertIn("ratio 1.00   (the reference)", figure_line(rounds[2], "CPU-s per distinct picture (FFmpeg)"))
        self.assertIn("lower is better", figure_line(summary, "times FFmpeg (small show)"))

    def test_spread_over_rounds_and_the_better_build(self):
        log = ""
        for number, (old, new) in enumerate([(0.020, 0.024), (0.022, 0.026), (0.021, 0.023)], 1):
            first, second = ("earlier", "this tree") if number % 2 else ("this tree", "earlier")
            value = {"earlier": old, "this tree": new}
            for position, which in (("first", first), ("second", second)):
                log += run_block(which, "c0ffee00", number, position, 3.0, 3.5,
                                 bench_output(890, value[which], 3.0, 1200))
        out = judged(log).stdout
        line = figure_line(out.split("over the rounds that can be compared")[1],
                           "CPU-s per distinct picture (small show)")
        self.assertIn("earlier 0.021 (0.020-0.022)", line)
        self.assertIn("this tree 0.024 (0.023-0.026)", line)
        self.assertIn("lower is better: earlier better by 14.3 %", line)
        self.assertNotIn("within the spread", line)

    def test_no_comparable_round_says_so(self):
        log = run_block("earlier", "aaaa1111", 1, "first", 1.0, 1.0, bench_output(46, 0.26, 9.0, 5000, 300))
        log += run_block("this tree", "bbbb2222", 1, "second", 1.0, 1.0, bench_output(109, 0.11, 9.0, 5000, 300))
        out = judged(log).stdout
        self.assertIn("FFmpeg cannot be compared", out)
        self.assertIn("no figure of any round can be compared", out)
        self.assertIn("times FFmpeg (small show)                        no round can be compared", out)

    def test_a_log_without_both_builds_is_refused(self):
        done = judged(run_block("earlier", "aaaa1111", 1, "first", 1.0, 1.0, bench_output(890, 0.02, 3.0, 1)))
        self.assertEqual(done.returncode, 2)
        self.assertIn("holds no round of both builds", done.stderr)


if __name__ == "__main__":
    unittest.main()
