#!/usr/bin/env python3
"""A benchmark of the application run on an earlier commit and on this
tree, in turn on the same pinned cores, with each figure's spread over the
rounds and which build is better by how much.

The earlier commit is checked out in a folder of its own beside this tree
(a detached git worktree, `../brv-ab-<commit>`, made once and kept for the
next run) and its application built in its own build folder there; the
compiler cache is the one this tree's builds share, so only what changed
since is compiled. The two take about 700 MB; `--remove` removes them. The
benchmark is this tree's own binary, given each application with `--app`,
so that both runs are measured and printed the same way.

Each round runs both builds under `taskset -c CORES`, the earlier commit
first in odd rounds and this tree first in even ones, so that neither build
always meets the machine as the other left it. Each run is printed with the
machine's load before it and the highest load seen while it ran. Every
figure the benchmark prints as "<number> CPU-s per distinct picture",
"<number> distinct pictures", "<number> cores", the CPU by thread, the minor
page faults, the multiview's pictures presented or "<number> times FFmpeg"
is paired with the same figure of the other run, in the order printed,
named by the part of the benchmark it belongs to.

A round's pair cannot be compared, and gives no ratio, where a run drew
fewer distinct pictures than 95 % of the frames it measured (a starved run
shows repeats, not its cost), or where one run's load was more than twice
the other's (each counted as at least 1). The end gives, for each figure,
both builds' median and range over the rounds that can be compared, and
which build is better and by how much (lower is better for times, CPU,
cores and page faults; higher for pictures). FFmpeg's own figures (its
run's CPU, cores and pictures) are the reference: no build changes them,
so they are shown with their spread beside each build's runs and name no
better build; the ratio "times FFmpeg" is the build's and is judged.

    python3 bench/ab_compare.py 6ba90bab [--cores 0-3] [--rounds 3] [--build build]
        [--bench show_cost_bench] [--jobs 2] [--build-only] -- --seconds 30 --multiview
    python3 bench/ab_compare.py 6ba90bab --remove
    python3 bench/ab_compare.py --from-log saved.txt

The tree's application and benchmark are built first (`--build`, default
build); `--build-only` builds both trees and runs nothing. `--remove`
removes the earlier commit's worktree and build folder and runs nothing.
`--from-log` judges again the runs of a log this script printed.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(HERE)

LOWER, HIGHER = "lower", "higher"

# The figures paired between the two runs: a label, its pattern (the
# number is the first group) and which way is better.
FIGURES = [
    ("CPU-s per distinct picture", re.compile(r"([0-9.]+) CPU-s per distinct( program)? picture"), LOWER),
    ("distinct pictures", re.compile(r"([0-9]+) distinct pictures"), HIGHER),
    ("cores", re.compile(r"= ([0-9.]+) cores"), LOWER),
    ("GUI thread CPU-s", re.compile(r"GUI thread ([0-9.]+) s"), LOWER),
    ("software renderer CPU-s", re.compile(r"software renderer's threads ([0-9.]+) s"), LOWER),
    ("other threads CPU-s", re.compile(r"the rest ([0-9.]+) s"), LOWER),
    ("minor page faults", re.compile(r"([0-9]+) minor page faults"), LOWER),
    ("multiview pictures presented", re.compile(r"([0-9]+) pictures presented"), HIGHER),
    ("times FFmpeg", re.compile(r"needs ([0-9.]+) times FFmpeg"), LOWER),
]

# A part's pictures: how many distinct of how many frames measured.
PICTURES = [
    re.compile(r"of the (?P<frames>[0-9]+) measured (?P<distinct>[0-9]+) distinct pictures"),
    re.compile(r"^FFmpeg \(.*?\): (?P<frames>[0-9]+) frames, (?P<distinct>[0-9]+) distinct pictures"),
]

# Below this share of its frames a run's distinct pictures say it starved.
DISTINCT_SHARE = 0.95
# A pair whose loads differ more than this many times cannot be compared.
LOAD_RISE = 2.0

HEADER = re.compile(r"^=== (earlier|this tree) (\S+), round (\d+) \((first|second) of the round; "
                    r"load ([0-9.]+) before\) ===$")
TRAILER = re.compile(r"^=== end of (earlier|this tree), round (\d+): load at most ([0-9.]+) while it ran ===$")


class Run:
    """One benchmark run of one build: what it printed and the highest load
    seen from its start to its end."""

    def __init__(self, which, commit, round_number, text, load):
        self.which, self.commit, self.round, self.text, self.load = which, commit, round_number, text, load
        self.order = 0  # its place among the runs, in the order they ran


# What the script is doing, for the line that says where it stopped.
STEP = {"now": "starting"}


class StepStopped(Exception):
    """A step that did not finish: what it was and how it ended."""

    def __init__(self, step, how, code):
        super().__init__("%s %s" % (step, how))
        self.step, self.how, self.code = step, how, code


def run(cmd, **kwargs):
    print("+ " + " ".join(cmd), flush=True)
    done = subprocess.run(cmd, **kwargs)
    if done.returncode != 0:
        if done.returncode < 0:
            number = -done.returncode
            try:
                name = signal.Signals(number).name
            except ValueError:
                name = "signal %d" % number
            raise StepStopped(STEP["now"], "was stopped (%s)" % name, 128 + number)
        raise StepStopped(STEP["now"], "failed with exit code %d" % done.returncode, done.returncode)
    return done


def build(source, folder, jobs, targets):
    if not os.path.exists(os.path.join(folder, "build.ninja")):
        run(["cmake", "-S", source, "-B", folder, "-G", "Ninja", "-DBRV_TEST_JOBS=%d" % jobs],
            stdout=subprocess.DEVNULL)
    run(["cmake", "--build", folder, "-j", str(jobs), "--target"] + targets)


def resolve(commit):
    return subprocess.run(["git", "-C", TREE, "rev-parse", "--verify", commit + "^{commit}"],
                          check=True, capture_output=True, text=True).stdout.strip()


def earlier_folder(full):
    return os.path.join(os.path.dirname(TREE), "brv-ab-" + full[:10])


def earlier_tree(commit):
    full = resolve(commit)
    folder = earlier_folder(full)
    if not os.path.isdir(folder):
        run(["git", "-C", TREE, "worktree", "add", "--detach", folder, full])
    return full, folder


def remove(commit):
    """Removes the earlier commit's worktree with the build folder inside it."""
    folder = earlier_folder(resolve(commit))
    if not os.path.isdir(folder):
        print("nothing to remove: %s is not there" % folder)
        return 0
    size = subprocess.run(["du", "-sh", folder], capture_output=True, text=True).stdout.split("\t")[0]
    # The build folder is no file of git's: it goes first, so that the
    # worktree is removed without forcing away anything else.
    shutil.rmtree(os.path.join(folder, "build"), ignore_errors=True)
    subprocess.run(["git", "-C", TREE, "worktree", "remove", "--force", folder], check=True)
    subprocess.run(["git", "-C", TREE, "worktree", "prune"], check=True)
    print("removed %s (%s)" % (folder, size or "?"))
    return 0


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def measure(which, commit, round_number, position, bench, app, cores, args):
    before = load()
    print("\n=== %s %s, round %d (%s of the round; load %.2f before) ===" %
          (which, commit, round_number, position, before), flush=True)
    cmd = ["taskset", "-c", cores, bench, "--app", app] + args
    highest = [before]
    done = threading.Event()

    def sample():
        while not done.wait(1.0):
            highest[0] = max(highest[0], load())

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    # Its progress lines (standard error) show as it runs; its figures are
    # printed once it ends.
    out = subprocess.run(cmd, stdout=subprocess.PIPE, text=True).stdout
    done.set()
    sampler.join()
    highest[0] = max(highest[0], load())
    sys.stdout.write(out if out.endswith("\n") or not out else out + "\n")
    print("=== end of %s, round %d: load at most %.2f while it ran ===" % (which, round_number, highest[0]),
          flush=True)
    return Run(which, commit, round_number, out, highest[0])


def part_of(line, part):
    """The part of the benchmark a line begins, or `part` when it begins none."""
    if line.startswith("Brivane, main window "):
        name = line[len("Brivane, main window "):].split(":")[0].split(",")[0]
        if "ten looping" in line:
            return "ten inputs"
        if "nothing recorded" in line:
            return "idle"
        return "small show" if name == "shown" else name
    if line.startswith("FFmpeg"):
        return "FFmpeg, ten inputs" if "ten looping" in line else "FFmpeg"
    if line.startswith("ratio"):
        return "ten inputs" if "ten-input" in line else "small show"
    return part


def figures(text):
    """The figures printed: (name, part, value, better), the name with the
    part it belongs to."""
    found = []
    part = ""
    for line in text.splitlines():
        part = part_of(line, part)
        for name, pattern, better in FIGURES:
            for m in pattern.finditer(line):
                found.append(("%s (%s)" % (name, part) if part else name, part, float(m.group(1)), better))
    return found


def pictures(text):
    """Each part's distinct pictures and frames measured."""
    found = {}
    part = ""
    for line in text.splitlines():
        part = part_of(line, part)
        for pattern in PICTURES:
            m = pattern.search(line)
            if m:
                found[part] = (int(m.group("distinct")), int(m.group("frames")))
    return found


def parts_judged(name, part):
    """The parts whose pictures a figure leans on: a ratio to FFmpeg leans
    on FFmpeg's run too."""
    if name.startswith("times FFmpeg"):
        return [part, "FFmpeg, ten inputs" if part == "ten inputs" else "FFmpeg"]
    return [part]


def starved_parts(a, b):
    """Why the parts of a pair cannot be compared: part -> reason."""
    reasons = {}
    pa, pb = pictures(a.text), pictures(b.text)
    for part in list(pa) + [p for p in pb if p not in pa]:
        low = []
        for r, got in ((a, pa), (b, pb)):
            if part in got:
                distinct, frames = got[part]
                if frames > 0 and distinct < DISTINCT_SHARE * frames:
                    low.append("%s %d of %d" % (r.which, distinct, frames))
        if low:
            reasons[part] = "distinct pictures below %d %% of the frames measured (%s)" % (
                round(DISTINCT_SHARE * 100), ", ".join(low))
    return reasons


def load_reason(a, b):
    """Why a pair cannot be compared for the machine's load, or None."""
    la, lb = max(a.load, 1.0), max(b.load, 1.0)
    if max(la, lb) > LOAD_RISE * min(la, lb):
        return "the machine's load changed more than %gfold between them (%s %.2f, %s %.2f)" % (
            LOAD_RISE, a.which, a.load, b.which, b.load)
    return None


def is_reference(part):
    """Whether a part's figures are the reference: FFmpeg's own run does the
    same work whichever build runs beside it, so no build changes them."""
    return part.startswith("FFmpeg")


def verdict(name, better, earlier, tree):
    """Which build is better by how much, from the medians, with the spread."""
    me, mt = statistics.median(earlier), statistics.median(tree)
    if me == mt or (me == 0 and mt == 0):
        text = "the same"
    elif me == 0:
        text = "this tree better" if (mt > me) == (better == HIGHER) else "earlier better"
    else:
        change = (mt - me) / me * 100
        tree_better = change < 0 if better == LOWER else change > 0
        if abs(change) < 0.5:
            text = "the same within 0.5 %"
        else:
            text = "%s better by %.1f %%" % ("this tree" if tree_better else "earlier", abs(change))
    if len(earlier) < 2:
        text += "; one round, no spread"
    elif min(tree) <= max(earlier) and min(earlier) <= max(tree) and not text.startswith("the same"):
        text += ", within the spread of the rounds"
    return "%s is better: %s" % (better, text)


def spread(values):
    if len(values) == 1:
        return "%.3f" % values[0]
    return "%.3f (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))


def judge(rounds, title):
    """Prints each round's pairs and, per figure, the spread and verdict over
    the rounds that can be compared."""
    print("\n=== %s ===" % title)
    kept = {}  # figure name -> (better, earlier values, tree values, the reference)
    order = []
    skipped = {}
    for number, (earlier, tree) in enumerate(rounds, 1):
        first = "earlier" if earlier.order < tree.order else "this tree"
        print("round %d (%s first; load at most %.2f and %.2f):" % (number, first, earlier.load, tree.load))
        whole = load_reason(earlier, tree)
        starved = starved_parts(earlier, tree)
        if whole:
            print("  cannot be compared: %s" % whole)
        for part, reason in starved.items():
            print("  %s cannot be compared: %s" % (part or "the run", reason))
        before, after = figures(earlier.text), figures(tree.text)
        for (name, part, old, better), (other, _, new, _) in zip(before, after):
            if name != other:
                print("  (the two runs printed different figures from here on)")
                break
            why = whole or next((starved[p] for p in parts_judged(name, part) if p in starved), None)
            if why:
                print("  %-48s earlier %10.3f   this tree %10.3f   cannot be compared" % (name, old, new))
                skipped[name] = skipped.get(name, 0) + 1
                continue
            ratio = "%.2f" % (new / old) if old else "-"
            print("  %-48s earlier %10.3f   this tree %10.3f   ratio %s%s"
                  % (name, old, new, ratio, "   (the reference)" if is_reference(part) else ""))
            if name not in kept:
                kept[name] = (better, [], [], is_reference(part))
                order.append(name)
            kept[name][1].append(old)
            kept[name][2].append(new)
        if len(before) != len(after) and all(b[0] == a[0] for b, a in zip(before, after)):
            print("  (one run printed %d figures, the other %d)" % (len(before), len(after)))
    print("over the rounds that can be compared (median and range):")
    for name in order:
        better, earlier, tree, reference = kept[name]
        judged = ("the reference: no build changes it, so it names no better build"
                  if reference else verdict(name, better, earlier, tree))
        print("  %-48s earlier %s   this tree %s   %s" % (name, spread(earlier), spread(tree), judged))
    for name, count in skipped.items():
        if name not in kept:
            print("  %-48s no round can be compared" % name)
    if not order:
        print("  no figure of any round can be compared: run again on a quieter machine or other cores")
    return 0


def parse_log(text):
    """The runs of a log this script printed, paired by round."""
    runs, current, lines, position = {}, None, [], 0
    for line in text.splitlines():
        m = HEADER.match(line)
        if m:
            current, lines = (m.group(1), m.group(2), int(m.group(3)), float(m.group(5))), []
            continue
        t = TRAILER.match(line)
        if t and current:
            which, commit, number, before = current
            r = Run(which, commit, number, "\n".join(lines) + "\n", max(before, float(t.group(3))))
            r.order = position
            position += 1
            runs.setdefault(number, {})[which] = r
            current = None
            continue
        if current:
            lines.append(line)
    return [(runs[n]["earlier"], runs[n]["this tree"]) for n in sorted(runs)
            if "earlier" in runs[n] and "this tree" in runs[n]]


def main():
    parser = argparse.ArgumentParser(
        usage="ab_compare.py COMMIT [--cores 0-3] [--rounds N] [--build build] [--bench NAME] "
              "[--jobs N] [--build-only | --remove] [-- BENCHMARK ARGUMENTS] | ab_compare.py --from-log LOG")
    parser.add_argument("commit", nargs="?")
    parser.add_argument("--cores", default="0-3")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(TREE, "build"))
    parser.add_argument("--bench", default="show_cost_bench")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--build-only", action="store_true")
    parser.add_argument("--remove", action="store_true")
    parser.add_argument("--from-log")
    # The benchmark's own arguments follow "--".
    argv = sys.argv[1:]
    cut = argv.index("--") if "--" in argv else len(argv)
    a = parser.parse_args(argv[:cut])
    args = argv[cut + 1:]
    if a.from_log:
        if a.commit or a.remove or a.build_only:
            parser.error("--from-log takes no commit")
        with open(a.from_log, encoding="utf-8") as f:
            rounds = parse_log(f.read())
        if not rounds:
            parser.error("%s holds no round of both builds" % a.from_log)
        return judge(rounds, "%s against %s, from %s" % (rounds[0][1].commit, rounds[0][0].commit, a.from_log))
    if not a.commit:
        parser.error("the earlier commit is missing")
    if a.rounds < 1:
        parser.error("--rounds must be at least 1")
    if a.remove:
        return remove(a.commit)

    STEP["now"] = "checking out the earlier commit %s" % a.commit
    full, folder = earlier_tree(a.commit)
    earlier_build = os.path.join(folder, "build")
    STEP["now"] = "building this tree's brivane and %s in %s" % (a.bench, a.build)
    build(TREE, a.build, a.jobs, ["brivane", a.bench])
    STEP["now"] = "building the earlier commit %s's brivane in %s" % (full[:8], earlier_build)
    build(folder, earlier_build, a.jobs, ["brivane"])
    if a.build_only:
        return 0
    bench = os.path.join(a.build, "bench", a.bench)
    tip = subprocess.run(["git", "-C", TREE, "rev-parse", "--short", "HEAD"], check=True,
                         capture_output=True, text=True).stdout.strip()
    builds = {"earlier": (full[:8], os.path.join(earlier_build, "brivane")),
              "this tree": (tip, os.path.join(a.build, "brivane"))}
    rounds = []
    position = 0
    for r in range(1, a.rounds + 1):
        # Odd rounds run the earlier commit first, even ones this tree.
        got = {}
        for place, which in enumerate(("earlier", "this tree") if r % 2 else ("this tree", "earlier")):
            commit, app = builds[which]
            STEP["now"] = "round %d's run of %s %s" % (r, which, commit)
            got[which] = measure(which, commit, r, ("first", "second")[place], bench, app, a.cores, args)
            got[which].order = position
            position += 1
        rounds.append((got["earlier"], got["this tree"]))
    return judge(rounds, "%s against %s on cores %s, %d rounds" % (tip, full[:8], a.cores, a.rounds))


def stopped(step, how, code):
    """One line for a step that did not finish (a build stopped or failed,
    Ctrl-C), instead of a traceback; its exit code."""
    advice = (" Run the same command again to go on: what was built is kept (--remove removes the earlier "
              "commit's folder)." if step.startswith("building") else "")
    print("ab_compare: %s %s, so nothing was compared.%s" % (step, how, advice), file=sys.stderr, flush=True)
    return code


if __name__ == "__main__":
    try:
        sys.exit(main())
    except StepStopped as e:
        sys.exit(stopped(e.step, e.how, e.code))
    except subprocess.CalledProcessError as e:
        said = (e.stderr or "").strip().splitlines() if isinstance(e.stderr, str) else []
        sys.exit(stopped(STEP["now"], "failed (%s exit code %d%s)" % (
            os.path.basename(str(e.cmd[0])), e.returncode, ": " + said[-1] if said else ""), 2))
    except KeyboardInterrupt:
        sys.exit(stopped(STEP["now"], "was stopped (Ctrl-C)", 130))
