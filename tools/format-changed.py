#!/usr/bin/env python3
"""Formats with clang-format only the lines of src/, tests/ and bench/ that
differ from a starting commit (by default where the branch left main).

    tools/format-changed.py [BASE]

What is compared is the working tree, so committed, staged and unstaged
changes all count; a file new to git (untracked, not ignored) counts whole.
A file moved or renamed (git diff -M) keeps its old lines as they are: only
the lines changed on the way are formatted. On main with a clean tree it
changes nothing.
"""
import re
import subprocess
import sys

FOLDERS = ["src", "tests", "bench"]
SUFFIXES = (".cpp", ".h")


def git(*args):
    return subprocess.run(["git", *args], check=True, capture_output=True, text=True).stdout


def default_base():
    for ref in ("origin/main", "main"):
        try:
            return git("merge-base", "HEAD", ref).strip()
        except subprocess.CalledProcessError:
            continue
    sys.exit("format-changed: no main or origin/main to start from; give a BASE")


def changed_ranges(base):
    """{path: [(first, last), ...]} of added or changed lines, new paths."""
    diff = git("diff", "-M", "-U0", "--no-color", "--diff-filter=AMR", base, "--", *FOLDERS)
    ranges = {}
    path = None
    for line in diff.splitlines():
        if line.startswith("+++ "):
            name = line[4:]
            path = name[2:] if name.startswith("b/") else None
            if path and not path.endswith(SUFFIXES):
                path = None
            continue
        hunk = re.match(r"^@@ -\S+ \+(\d+)(?:,(\d+))? @@", line)
        if hunk and path:
            first = int(hunk.group(1))
            count = 1 if hunk.group(2) is None else int(hunk.group(2))
            if count > 0:
                ranges.setdefault(path, []).append((first, first + count - 1))
    return ranges


def main():
    base = sys.argv[1] if len(sys.argv) > 1 else default_base()
    ranges = changed_ranges(base)
    untracked = git("ls-files", "--others", "--exclude-standard", "--", *FOLDERS).split()
    whole = [p for p in untracked if p.endswith(SUFFIXES)]
    for path, spans in sorted(ranges.items()):
        lines = [f"--lines={a}:{b}" for a, b in spans]
        subprocess.run(["clang-format", "-i", *lines, path], check=True)
    for path in whole:
        subprocess.run(["clang-format", "-i", path], check=True)


if __name__ == "__main__":
    main()
