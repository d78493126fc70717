#!/usr/bin/env python3
"""Every benchmark program is named on a page, so that a reader who meets
a figure in a note finds the program that printed it, what it measures and
how to run it (bench/README.md lists them all). Each program named on no
page fails, with its file. The command bench/README.md's table gives a
program runs as written: it names that program, and a program that makes a
Qt application with windows without choosing its platform itself is run
under xvfb-run or with QT_QPA_PLATFORM (where there is no display, Qt would
stop it at its start); each one that is not fails, with its command.

    python3 tests/tools/bench_pages.py [root]
    python3 tests/tools/bench_pages.py root --run BUILD [--seconds S] [--only REGEX]

With --run, every command of the table runs as written, from root, without
a display (no DISPLAY, no QT_QPA_PLATFORM but what the command sets), with
BUILD for its build/ and its optional [parts] left out: one that ends with
another status than 0 within S seconds (5) fails, with its last lines; one
still running then is stopped, by its process group.

The programs are those bench/CMakeLists.txt builds (each bench/*.cpp, as
its glob takes them, and any brv_add_bench of a name of its own) and the
benchmark scripts (each bench/*.py that runs as a program). The pages are
README.md, CONTRIBUTING.md, docs/*.md, docs/windows/*.md and bench/*.md
under root (the source folder by default); a program is named where its
name stands as a word (`wayback_bench`, `operator_acts.py`)."""
import glob
import os
import re
import signal
import subprocess
import sys
import time

# A Qt application with windows (directly or through the benchmarks' own
# main), which needs a platform, and a program that chooses it itself.
MAKES_WINDOWS_APP = re.compile(r"\bQ(?:Gui)?Application\s+\w+\s*\(|runBenchmarks<Q(?:Gui)?Application>")
CHOOSES_PLATFORM = re.compile(r'(?:qputenv|setenv)\(\s*"QT_QPA_PLATFORM"')


def programs(root):
    """(name, file) of every benchmark program under root."""
    bench = os.path.join(root, "bench")
    found = {}
    for path in glob.glob(os.path.join(bench, "*.cpp")):
        found[os.path.splitext(os.path.basename(path))[0]] = path
    cmake = os.path.join(bench, "CMakeLists.txt")
    if os.path.isfile(cmake):
        with open(cmake, encoding="utf-8") as f:
            for name in re.findall(r"brv_add_bench\(\s*([A-Za-z0-9_]+)", f.read()):
                found.setdefault(name, cmake)
    for path in glob.glob(os.path.join(bench, "*.py")):
        with open(path, encoding="utf-8") as f:
            if re.search(r"^if __name__ == .__main__.:", f.read(), re.M):
                found[os.path.basename(path)] = path
    return sorted(found.items())


def pages(root):
    found = [os.path.join(root, name) for name in ("README.md", "CONTRIBUTING.md")]
    for pattern in (("docs", "*.md"), ("docs", "windows", "*.md"), ("bench", "*.md")):
        found += sorted(glob.glob(os.path.join(root, *pattern)))
    return [p for p in found if os.path.isfile(p)]


def table_commands(root):
    """(program, command) of each row of bench/README.md's tables: the first
    cell's name and the last cell's command, as the page shows it."""
    path = os.path.join(root, "bench", "README.md")
    if not os.path.isfile(path):
        return []
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
            if len(cells) < 2:
                continue
            name, run = re.fullmatch(r"`([^`]+)`", cells[0]), re.fullmatch(r"`([^`]+)`", cells[-1])
            if name and run:
                rows.append((name.group(1), run.group(1).replace("\\|", "|")))
    return rows


def platform_faults(root, listed):
    """The table's commands that start a program which needs a platform and
    does not choose one, with neither xvfb-run nor QT_QPA_PLATFORM."""
    sources = dict(listed)
    faults = []
    for name, command in table_commands(root):
        source = sources.get(name)
        if not source or not source.endswith(".cpp"):
            continue
        if not re.search(r"(?:^|\s)\./build/bench/%s(?:\s|$)" % re.escape(name), command):
            faults.append("FAIL bench/README.md: the row of %s runs `%s`, not ./build/bench/%s" % (name, command, name))
            continue
        with open(source, encoding="utf-8") as f:
            text = f.read()
        if MAKES_WINDOWS_APP.search(text) and not CHOOSES_PLATFORM.search(text) and \
                "xvfb-run" not in command and "QT_QPA_PLATFORM=" not in command:
            faults.append("FAIL bench/README.md: `%s` stops at its start where there is no display (%s makes a Qt "
                          "application with windows and chooses no platform): run it under xvfb-run or with "
                          "QT_QPA_PLATFORM=offscreen, or have it choose offscreen itself" % (command, os.path.relpath(source, root)))
    return faults


def as_written(command, build):
    """The command with its optional [parts] left out and its build/ the
    build folder given; None for one that needs the reader's own values."""
    if "<" in command:
        return None
    while True:
        shorter = re.sub(r"\s*\[[^\[\]]*\]", "", command)
        if shorter == command:
            break
        command = shorter
    return re.sub(r"(?<![\w/.])\./build/|(?<![\w/.])build/", build.rstrip("/") + "/", command)


def run_commands(root, build, seconds, only):
    """Runs each table command as written; (ran, faults)."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
    faults, ran = [], 0
    for name, command in table_commands(root):
        line = as_written(command, os.path.abspath(build))
        if line is None or not re.search(only, name):
            continue
        ran += 1
        started = time.monotonic()
        proc = subprocess.Popen(["bash", "-c", line], cwd=root, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace", start_new_session=True)
        try:
            out, _ = proc.communicate(timeout=seconds)
            status = proc.returncode
        except subprocess.TimeoutExpired:
            status = None
            for sig, wait in ((signal.SIGTERM, 15), (signal.SIGKILL, 15)):
                try:
                    os.killpg(proc.pid, sig)  # the command's own group, by its leader's id
                except ProcessLookupError:
                    pass
                try:
                    out, _ = proc.communicate(timeout=wait)
                    break
                except subprocess.TimeoutExpired:
                    continue
        took = time.monotonic() - started
        if status not in (None, 0):
            tail = "\n    ".join(out.strip().splitlines()[-6:])
            faults.append("FAIL %s: `%s` ended with status %d after %.1f s:\n    %s" % (name, line, status, took, tail))
        print("%s %s (%s)" % ("ok  " if status in (None, 0) else "FAIL", name,
                              "still running after %d s" % seconds if status is None else "status %d, %.1f s" % (status, took)),
              flush=True)
    return ran, faults


def main(argv):
    args = argv[1:]
    run = seconds = None
    only = ""
    if "--run" in args:
        at = args.index("--run")
        run = args[at + 1] if at + 1 < len(args) else None
        del args[at:at + 2]
        seconds = 5
        for flag in ("--seconds", "--only"):
            if flag in args:
                at = args.index(flag)
                value = args[at + 1] if at + 1 < len(args) else None
                del args[at:at + 2]
                if flag == "--seconds":
                    seconds = float(value) if value and re.fullmatch(r"\d+(\.\d+)?", value) else None
                else:
                    only = value
        if run is None or seconds is None or only is None or not os.path.isdir(run):
            print("usage: bench_pages.py SOURCE_DIR --run BUILD [--seconds S] [--only REGEX]", file=sys.stderr)
            return 2
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if len(args) > 1 or not os.path.isdir(os.path.join(root, "bench")):
        print("usage: bench_pages.py [SOURCE_DIR] [--run BUILD [--seconds S] [--only REGEX]]", file=sys.stderr)
        return 2
    if run is not None:
        ran, faults = run_commands(root, run, seconds, only)
        for fault in faults:
            print(fault)
        print("%d commands of bench/README.md run as written, %d failed" % (ran, len(faults)))
        return 1 if faults else 0
    text = ""
    checked = pages(root)
    for path in checked:
        with open(path, encoding="utf-8") as f:
            text += f.read() + "\n"
    listed = programs(root)
    faults = 0
    for name, path in listed:
        if not re.search(r"(?<![\w.])%s(?![\w])" % re.escape(name), text):
            print("FAIL %s: the benchmark %s is named on no page (add its line to bench/README.md)"
                  % (os.path.relpath(path, root), name))
            faults += 1
    print("%d benchmark programs, %d pages, %d named on none" % (len(listed), len(checked), faults))
    commands = platform_faults(root, listed)
    for fault in commands:
        print(fault)
    print("%d commands in bench/README.md, %d that do not run as written" % (len(table_commands(root)), len(commands)))
    return 1 if faults or commands else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
