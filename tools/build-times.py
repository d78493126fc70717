#!/usr/bin/env python3
"""Where a build spent its time, from the .ninja_log of a build folder.

    tools/build-times.py [build-folder] [--top N] [--kind KIND] [--last-run]
    tools/build-times.py [build-folder] --rerun REGEX [--jobs N]

Prints, per kind of job, the number of jobs and their job-seconds (the sum
of every job's own time; on two cores the wall time is about half of it plus
the serial tail), then the slowest jobs. Kinds:

    src         object files of the folder libraries (src/)
    tests       object files of the test executables (tests/)
    benchmarks  object files of the benchmarks (bench/)
    moc         moc runs and the compiles of their output (*_autogen/)
    pch         the precompiled headers
    links       executables and libraries
    tools       object files of the helper programs (tools/)
    other       everything else (shaders, resources, glob checks)

ninja appends to its log on every run and never forgets an output, even one
the build no longer has (a file since batched, moved or removed). What is
counted is the latest run of each output that the folder's build.ninja still
builds (`ninja -t targets all`); a job that wrote several outputs counts
once. With --last-run only the jobs of the log's last ninja run count (runs
are told apart by when they began: each entry's output modification time
less its end time).
The first lines of the output say which runs were counted and what was left
out. A build folder built once from empty gives the cost of a cold build
(with CCACHE_DISABLE=1, or an empty cache; when most object files took
less than half a second, as the cache's answers take, the output says the
build was a warm-cache one); in a folder built many times the
latest runs of the outputs come from different builds, and the counted
figure is a mix of them (the output says from how many runs).

--rerun compiles again, without the compiler cache, every object file whose
path matches REGEX (ninja's own command, writing to a scratch file so the
build folder is left as it was) and prints each one's CPU-seconds (user and
system time of the compiler): the cold cost of those files, measured
without a cold build of everything. Run it on a quiet machine, --jobs 1
(the default) or 2, and compare before and after a change.
"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

KINDS = ["src", "tests", "benchmarks", "moc", "pch", "links", "tools", "other"]


# Entries whose runs began less than this apart are taken for one run.
RUN_GAP_MS = 5000


def run_start_ms(mtime, end):
    """When the run of an entry began, on the wall clock, or None: the
    output's modification time (nanoseconds since ninja 1.10, seconds before)
    less the job's end time, which counts from the start of its run."""
    if mtime <= 0:
        return None
    mtime_ms = mtime / 1e6 if mtime > 1e15 else mtime * 1000.0
    return mtime_ms - end


def read_log(path):
    """Every entry of the log in its order, each with the ninja run that
    wrote it: [(run, start_ms, end_ms, output, hash)], runs counted from 1 in
    the order they began.

    Times count from the start of each run, so where they fall a new run
    began; but CMake recompacts the log at every configure (`ninja -t
    recompact`), writing one entry per output in no order. So entries are
    told apart by when their run began, from the modification time ninja
    recorded. A run that wrote nothing (a build with nothing to do) is no
    run here."""
    rows = []
    with open(path, encoding="utf-8", errors="replace") as log:
        header = log.readline()
        if not header.startswith("# ninja log v"):
            sys.exit(f"{path}: not a ninja log")
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            start, end, mtime, output, cmdhash = fields
            try:
                start, end, mtime = int(start), int(end), int(mtime)
            except ValueError:
                continue
            rows.append((start, end, run_start_ms(mtime, end), output, cmdhash))
    # Each run's start: the starts of entries that have one, grouped where
    # they lie within RUN_GAP_MS of each other.
    starts = sorted(r[2] for r in rows if r[2] is not None)
    clusters = []
    for t in starts:
        if not clusters or t - clusters[-1][1] > RUN_GAP_MS:
            clusters.append([t, t])
        else:
            clusters[-1][1] = t
    def cluster_of(t):
        for index, (low, high) in enumerate(clusters):
            if low <= t <= high:
                return index
        return len(clusters) - 1
    # An entry without a start (an output its job did not write, like the
    # glob check at the head of every run) goes with the entry after it
    # while the times go on rising, else with the entry before it.
    keys = [None if r[2] is None else cluster_of(r[2]) for r in rows]
    for index in range(len(rows) - 2, -1, -1):
        if keys[index] is None and keys[index + 1] is not None \
                and rows[index + 1][1] >= rows[index][1]:
            keys[index] = keys[index + 1]
    for index in range(len(rows)):
        if keys[index] is None:
            keys[index] = keys[index - 1] if index and keys[index - 1] is not None else 0
    entries = [(key,) + row[:2] + row[3:] for key, row in zip(keys, rows)]
    order = {key: n for n, key in enumerate(sorted({e[0] for e in entries}), 1)}
    return [(order[key], start, end, output, cmdhash)
            for key, start, end, output, cmdhash in entries]


def relative(output, build_dir):
    prefix = os.path.abspath(build_dir) + os.sep
    return output[len(prefix):] if output.startswith(prefix) else output


def graph_outputs(build_dir):
    """The outputs build.ninja builds (phony targets left out), relative to
    the build folder, or None when there is no build.ninja or no ninja."""
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        return None
    try:
        text = subprocess.run(["ninja", "-C", build_dir, "-t", "targets", "all"],
                              capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    outputs = set()
    for line in text.splitlines():
        output, _, rule = line.rpartition(": ")
        if output and rule.strip() != "phony":
            outputs.add(relative(output, build_dir))
    return outputs


def in_graph(output, graph, build_dir):
    return relative(output, build_dir) in graph


def select(entries, build_dir, graph, last_run):
    """The entries to count, {output: (run, start, end, hash)}, and a
    summary of what was counted and left out. An output the build names
    both by its path in the folder and by its absolute path is two outputs
    to ninja (one job writes both; jobs_of folds them)."""
    runs = max((e[0] for e in entries), default=0)
    latest = {}
    for run, start, end, output, cmdhash in entries:
        if last_run and run != runs:
            continue
        # The log's order is not the runs' order once it was recompacted.
        if output not in latest or run >= latest[output][0]:
            latest[output] = (run, start, end, cmdhash)
    considered = sum(1 for e in entries if not last_run or e[0] == runs)
    dead = set()
    if graph is not None:
        dead = {o for o in latest if not in_graph(o, graph, build_dir)}
        dead_entries = sum(1 for e in entries
                           if (not last_run or e[0] == runs) and e[3] in dead)
        for output in dead:
            del latest[output]
    else:
        dead_entries = 0
    counted_runs = sorted({run for run, _, _, _ in latest.values()})
    summary = {
        "runs": runs,
        "counted_runs": counted_runs,
        "outputs": len(latest),
        "earlier": considered - dead_entries - len(latest),
        "dead_outputs": len(dead),
        "dead_entries": dead_entries,
        "graph": graph is not None,
        "last_run": last_run,
    }
    return latest, summary


def describe(summary, build_dir):
    runs, counted = summary["runs"], summary["counted_runs"]
    if summary["last_run"]:
        what = f"counted: the last ninja run of the log (run {runs} of {runs})"
    else:
        what = "counted: the latest run of each output"
    if summary["graph"]:
        what += f" that {os.path.join(build_dir, 'build.ninja')} still builds"
    else:
        what += " in the log (no build.ninja or ninja to tell which are still built)"
    lines = [what]
    if counted and not summary["last_run"]:
        if len(counted) == 1:
            source = f"all from ninja run {counted[0]} of {runs}"
        else:
            source = (f"from {len(counted)} of the {runs} ninja runs in the log "
                      f"(runs {counted[0]}-{counted[-1]}): a mix of builds, not one cold build")
        lines.append(f"  {summary['outputs']} outputs, {source}")
    else:
        lines.append(f"  {summary['outputs']} outputs")
    left = [f"{summary['earlier']} earlier runs of the same outputs"]
    if summary["graph"]:
        left.append(f"{summary['dead_entries']} entries of {summary['dead_outputs']} "
                    "outputs no longer built")
    lines.append("  left out: " + ", ".join(left))
    return lines


# A compile the compiler cache answers takes a small part of a second; no
# object file of this project compiles cold that fast.
CACHED_MS = 500


def cache_note(jobs):
    """A line saying so when most object files took no longer than the
    compiler cache takes to hand one out: such a build is not a cold one."""
    objects = [ms for ms, output in jobs if output.endswith(".o")]
    quick = sum(1 for ms in objects if ms < CACHED_MS)
    if not objects or quick * 2 <= len(objects):
        return []
    return [f"  {quick} of {len(objects)} object files took under {CACHED_MS / 1000:.1f} s, as one "
            "the compiler cache hands out does: a warm-cache build, not a cold build's cost "
            "(measure that in a fresh build folder with CCACHE_DISABLE=1)"]


def jobs_of(latest, build_dir):
    """One job per command run: outputs written by one command together
    (same run, same times, same command hash) are folded into the shortest
    name of them, relative to the build folder."""
    jobs = {}
    for output, (run, start, end, cmdhash) in latest.items():
        output = relative(output, build_dir)
        key = (run, start, end, cmdhash)
        if key not in jobs or len(output) < len(jobs[key]):
            jobs[key] = output
    return [(end - start, output) for (_, start, end, _), output in jobs.items()]


def kind_of(output):
    if "_autogen/" in output or output.endswith("_autogen/timestamp"):
        return "moc"
    if "cmake_pch" in output:
        return "pch"
    if output.endswith(".o"):
        top = output.split("/", 1)[0]
        return {"src": "src", "tests": "tests", "bench": "benchmarks",
                "tools": "tools"}.get(top, "other")
    base = os.path.basename(output)
    if base.endswith((".a", ".so")) or ("." not in base and "/CMakeFiles/" not in output):
        return "links"
    return "other"


def cold_command(build_dir, output, scratch):
    """ninja's compile command of `output` without the compiler cache, the
    dependency file and the real object file."""
    text = subprocess.run(["ninja", "-C", build_dir, "-t", "commands", output],
                          capture_output=True, text=True, check=True).stdout
    words = shlex.split(text.strip().splitlines()[-1])
    words = [w for w in words if os.path.basename(w) != "ccache"]
    out, skip = [], 0
    for w in words:
        if skip:
            skip -= 1
        elif w in ("-MT", "-MF"):
            skip = 1
        elif w == "-MD":
            pass
        elif w == "-o":
            out += ["-o", scratch]
            skip = 1
        else:
            out.append(w)
    return out


def cpu_seconds(command, cwd):
    """CPU-seconds of one command, or None when it failed."""
    env = dict(os.environ, CCACHE_DISABLE="1")
    done = subprocess.run(["/usr/bin/time", "-f", "%U %S", "-o", "/dev/stderr"] + command,
                          cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        return None
    user, system = done.stderr.strip().splitlines()[-1].split()
    return float(user) + float(system)


def rerun(build_dir, pattern, jobs):
    outputs = subprocess.run(["ninja", "-C", build_dir, "-t", "targets", "all"],
                             capture_output=True, text=True, check=True).stdout
    regex = re.compile(pattern)
    objects = sorted({line.split(":", 1)[0] for line in outputs.splitlines()
                      if line.split(":", 1)[0].endswith(".o")
                      and regex.search(line.split(":", 1)[0])})
    if not objects:
        sys.exit(f"no object file matches {pattern!r}")
    with tempfile.TemporaryDirectory() as scratch:
        def measure(item):
            index, output = item
            command = cold_command(build_dir, output, os.path.join(scratch, f"{index}.o"))
            return output, cpu_seconds(command, build_dir)
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            results = list(pool.map(measure, enumerate(objects)))
    total = 0.0
    for output, seconds in sorted(results, key=lambda r: -(r[1] or 0)):
        if seconds is None:
            print(f"  failed  {output}")
        else:
            total += seconds
            print(f"{seconds:8.1f} s  {output}")
    print(f"{total:8.1f} s  in all ({len(results)} files, CPU-seconds without the cache)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build",
                        help="build folder holding .ninja_log (default: build)")
    parser.add_argument("--top", type=int, default=10,
                        help="how many of the slowest jobs to list (default: 10)")
    parser.add_argument("--kind", choices=KINDS,
                        help="list the slowest jobs of this kind only")
    parser.add_argument("--last-run", action="store_true",
                        help="count only the jobs of the log's last ninja run")
    parser.add_argument("--rerun", metavar="REGEX",
                        help="compile the matching object files again without the "
                        "cache and print their CPU-seconds")
    parser.add_argument("--jobs", type=int, default=1,
                        help="compiles at a time for --rerun (default: 1)")
    args = parser.parse_args()
    if args.rerun:
        rerun(args.build, args.rerun, max(1, args.jobs))
        return

    log = os.path.join(args.build, ".ninja_log")
    if not os.path.exists(log):
        sys.exit(f"{log}: no such file (build the folder first)")
    entries = read_log(log)
    latest, summary = select(entries, args.build, graph_outputs(args.build), args.last_run)
    for line in describe(summary, args.build):
        print(line)
    jobs = jobs_of(latest, args.build)
    for line in cache_note(jobs):
        print(line)
    print()

    count = dict.fromkeys(KINDS, 0)
    seconds = dict.fromkeys(KINDS, 0.0)
    for ms, output in jobs:
        kind = kind_of(output)
        count[kind] += 1
        seconds[kind] += ms / 1000.0
    total = sum(seconds.values())

    print(f"{'kind':<12}{'jobs':>7}{'job-seconds':>14}{'share':>8}")
    for kind in KINDS:
        if count[kind]:
            share = 100.0 * seconds[kind] / total if total else 0.0
            print(f"{kind:<12}{count[kind]:>7}{seconds[kind]:>14.1f}{share:>7.1f}%")
    print(f"{'all':<12}{len(jobs):>7}{total:>14.1f}")
    print(f"about {total / 2 / 60:.1f} min of wall time on 2 cores "
          "(job-seconds / 2, without the serial tail)")

    listed = [j for j in jobs if not args.kind or kind_of(j[1]) == args.kind]
    listed.sort(reverse=True)
    print(f"\nslowest {min(args.top, len(listed))} jobs"
          + (f" ({args.kind})" if args.kind else "") + ":")
    for ms, output in listed[:args.top]:
        print(f"{ms / 1000.0:8.1f} s  {kind_of(output):<11} {output}")


if __name__ == "__main__":
    main()
