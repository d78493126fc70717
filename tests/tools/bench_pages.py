#!/usr/bin/env python3
"""Every benchmark program is named on a page, so that a reader who meets
a figure in a note finds the program that printed it, what it measures and
how to run it (bench/README.md lists them all). Each program named on no
page fails, with its file.

    python3 tests/tools/bench_pages.py [root]

The programs are those bench/CMakeLists.txt builds (each bench/*.cpp, as
its glob takes them, and any brv_add_bench of a name of its own) and the
benchmark scripts (each bench/*.py that runs as a program). The pages are
README.md, CONTRIBUTING.md, docs/*.md, docs/windows/*.md and bench/*.md
under root (the source folder by default); a program is named where its
name stands as a word (`wayback_bench`, `operator_acts.py`)."""
import glob
import os
import re
import sys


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


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if not os.path.isdir(os.path.join(root, "bench")):
        print("usage: bench_pages.py [SOURCE_DIR]", file=sys.stderr)
        return 2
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
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
