#!/usr/bin/env python3
"""A benchmark of the application run on an earlier commit and on this
tree, one after the other on the same pinned cores, with the figures of the
two side by side and their ratio.

The earlier commit is checked out in a folder of its own beside this tree
(a detached git worktree, made once and kept for the next run) and its
application built in its own build folder there; the compiler cache is the
one this tree's builds share, so only what changed since is compiled. The
benchmark is this tree's own binary, given each application with `--app`,
so that both runs are measured and printed the same way.

Each round runs the earlier commit first and this tree second, under
`taskset -c CORES`, with the machine's load before each run. Every figure
the benchmark prints as "<number> CPU-s per distinct picture", "<number>
distinct pictures", "<number> cores", the CPU by thread, the minor page
faults, the multiview's
pictures presented or "<number> times FFmpeg" is paired with the same
figure of the other run, in the order printed, named by the run it belongs
to, and shown with the ratio of this tree's to the earlier commit's.

    python3 bench/ab_compare.py 6ba90bab [--cores 0-3] [--rounds 1] [--build build]
        [--bench show_cost_bench] [--jobs 2] [--build-only] -- --seconds 30 --multiview

The tree's application and benchmark are built first (`--build`, default
build); `--build-only` builds both trees and runs nothing.
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(HERE)

# The figures paired between the two runs: a label and its pattern (the
# number is the first group).
FIGURES = [
    ("CPU-s per distinct picture", re.compile(r"([0-9.]+) CPU-s per distinct( program)? picture")),
    ("distinct pictures", re.compile(r"([0-9]+) distinct pictures")),
    ("cores", re.compile(r"= ([0-9.]+) cores")),
    ("GUI thread CPU-s", re.compile(r"GUI thread ([0-9.]+) s")),
    ("software renderer CPU-s", re.compile(r"software renderer's threads ([0-9.]+) s")),
    ("other threads CPU-s", re.compile(r"the rest ([0-9.]+) s")),
    ("minor page faults", re.compile(r"([0-9]+) minor page faults")),
    ("multiview pictures presented", re.compile(r"([0-9]+) pictures presented")),
    ("times FFmpeg", re.compile(r"needs ([0-9.]+) times FFmpeg")),
]


def run(cmd, **kwargs):
    print("+ " + " ".join(cmd), flush=True)
    return subprocess.run(cmd, check=True, **kwargs)


def build(source, folder, jobs, targets):
    if not os.path.exists(os.path.join(folder, "build.ninja")):
        run(["cmake", "-S", source, "-B", folder, "-G", "Ninja", "-DBRV_TEST_JOBS=%d" % jobs],
            stdout=subprocess.DEVNULL)
    run(["cmake", "--build", folder, "-j", str(jobs), "--target"] + targets)


def earlier_tree(commit):
    full = subprocess.run(["git", "-C", TREE, "rev-parse", "--verify", commit + "^{commit}"],
                          check=True, capture_output=True, text=True).stdout.strip()
    folder = os.path.join(os.path.dirname(TREE), "brv-ab-" + full[:10])
    if not os.path.isdir(folder):
        run(["git", "-C", TREE, "worktree", "add", "--detach", folder, full])
    return full, folder


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def measure(label, bench, app, cores, args):
    print("\n=== %s (load %s) ===" % (label, load()), flush=True)
    cmd = ["taskset", "-c", cores, bench, "--app", app] + args
    out = subprocess.run(cmd, capture_output=True, text=True).stdout
    sys.stdout.write(out)
    sys.stdout.flush()
    return out


def figures(text):
    """The figures printed, each named with the run it belongs to."""
    found = []
    run = ""
    for line in text.splitlines():
        if line.startswith("Brivane, main window "):
            run = line[len("Brivane, main window "):].split(":")[0].split(",")[0]
            if "ten looping" in line:
                run = "ten inputs"
            elif "nothing recorded" in line:
                run = "idle"
            elif run == "shown":
                run = "small show"
        elif line.startswith("FFmpeg"):
            run = "FFmpeg, ten inputs" if "ten looping" in line else "FFmpeg"
        elif line.startswith("ratio"):
            run = "ten inputs" if "ten-input" in line else "small show"
        for name, pattern in FIGURES:
            for m in pattern.finditer(line):
                found.append(("%s (%s)" % (name, run) if run else name, float(m.group(1))))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("commit")
    parser.add_argument("--cores", default="0-3")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--build", default=os.path.join(TREE, "build"))
    parser.add_argument("--bench", default="show_cost_bench")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--build-only", action="store_true")
    # The benchmark's own arguments follow "--".
    argv = sys.argv[1:]
    cut = argv.index("--") if "--" in argv else len(argv)
    a = parser.parse_args(argv[:cut])
    args = argv[cut + 1:]

    full, folder = earlier_tree(a.commit)
    earlier_build = os.path.join(folder, "build")
    build(TREE, a.build, a.jobs, ["brivane", a.bench])
    build(folder, earlier_build, a.jobs, ["brivane"])
    if a.build_only:
        return 0
    bench = os.path.join(a.build, "bench", a.bench)
    tip = subprocess.run(["git", "-C", TREE, "rev-parse", "--short", "HEAD"], check=True,
                         capture_output=True, text=True).stdout.strip()
    pairs = []
    for r in range(a.rounds):
        before = measure("earlier %s, round %d" % (full[:8], r + 1), bench,
                         os.path.join(earlier_build, "brivane"), a.cores, args)
        after = measure("this tree %s, round %d" % (tip, r + 1), bench,
                        os.path.join(a.build, "brivane"), a.cores, args)
        pairs.append((figures(before), figures(after)))
    print("\n=== %s against %s on cores %s ===" % (tip, full[:8], a.cores))
    for r, (before, after) in enumerate(pairs):
        print("round %d:" % (r + 1))
        for (name, old), (other, new) in zip(before, after):
            if name != other:
                print("  (the two runs printed different figures from here on)")
                break
            ratio = "%.2f" % (new / old) if old else "-"
            print("  %-48s earlier %10.3f   this tree %10.3f   ratio %s" % (name, old, new, ratio))
    return 0


if __name__ == "__main__":
    sys.exit(main())
