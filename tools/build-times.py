#!/usr/bin/env python3
"""Where a build spent its time, from the .ninja_log of a build folder.

    tools/build-times.py [build-folder] [--top N] [--kind KIND]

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

ninja appends to its log on every run: for each output only its latest
entry counts, and a job that wrote several outputs counts once. A build
folder built once from empty gives the cost of a cold build (with
CCACHE_DISABLE=1, or an empty cache); one built again gives only what that
run did again.
"""

import argparse
import os
import sys

KINDS = ["src", "tests", "benchmarks", "moc", "pch", "links", "tools", "other"]


def read_log(path):
    """The latest entry of every output: {output: (start_ms, end_ms, hash)}."""
    latest = {}
    with open(path, encoding="utf-8", errors="replace") as log:
        header = log.readline()
        if not header.startswith("# ninja log v"):
            sys.exit(f"{path}: not a ninja log")
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            start, end, _mtime, output, cmdhash = fields
            latest[output] = (int(start), int(end), cmdhash)
    return latest


def jobs_of(latest, build_dir):
    """One job per command run: outputs written by one command together
    (same times, same command hash) are folded into the first of them."""
    prefix = os.path.abspath(build_dir) + os.sep
    jobs = {}
    for output, (start, end, cmdhash) in latest.items():
        if output.startswith(prefix):
            output = output[len(prefix):]
        key = (start, end, cmdhash)
        if key not in jobs or len(output) < len(jobs[key]):
            jobs[key] = output
    return [(end - start, output) for (start, end, _), output in jobs.items()]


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build",
                        help="build folder holding .ninja_log (default: build)")
    parser.add_argument("--top", type=int, default=10,
                        help="how many of the slowest jobs to list (default: 10)")
    parser.add_argument("--kind", choices=KINDS,
                        help="list the slowest jobs of this kind only")
    args = parser.parse_args()

    log = os.path.join(args.build, ".ninja_log")
    if not os.path.exists(log):
        sys.exit(f"{log}: no such file (build the folder first)")
    jobs = jobs_of(read_log(log), args.build)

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
