#!/usr/bin/env python3
"""Formats with clang-format only the lines of src/, tests/, bench/ and
tools/ that differ from a starting commit (by default where the branch left
main), or checks that they are formatted.

    tools/format-changed.py [BASE]                formats them in place
    tools/format-changed.py --check [BASE]        changes nothing; lists the
                                                  files whose changed lines
                                                  are not formatted, exit 1
    tools/format-changed.py --check --base-file .ci/format-base

What is compared is the working tree, so committed, staged and unstaged
changes all count; a file new to git (untracked, not ignored) counts whole.
A file moved or renamed (git diff -M) keeps its old lines as they are: only
the lines changed on the way are formatted. On main with a clean tree it
changes nothing.

--base-file names a file whose first word is the commit to start from (the
ctest entry tools.format_check reads .ci/format-base: every line landed
since that commit is formatted). Exit code 77 when that commit is not in the
clone (a shallow one) or there is no git checkout: nothing can be checked.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

FOLDERS = ["src", "tests", "bench", "tools"]
SUFFIXES = (".cpp", ".h")
SKIPPED = 77


def git(*args):
    return subprocess.run(["git", *args], check=True, capture_output=True, text=True).stdout


def default_base():
    for ref in ("origin/main", "main"):
        try:
            return git("merge-base", "HEAD", ref).strip()
        except subprocess.CalledProcessError:
            continue
    sys.exit("format-changed: no main or origin/main to start from; give a BASE")


def base_from_file(path):
    try:
        with open(path, encoding="utf-8") as f:
            words = [line.split()[0] for line in f if line.strip() and not line.startswith("#")]
    except OSError as e:
        sys.exit("format-changed: %s: %s" % (path, e.strerror))
    if not words:
        sys.exit("format-changed: %s names no commit" % path)
    return words[0]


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


def jobs(base):
    """(path, clang-format's --lines arguments, or none for a whole file)."""
    ranges = changed_ranges(base)
    untracked = git("ls-files", "--others", "--exclude-standard", "--", *FOLDERS).split()
    out = [(path, [f"--lines={a}:{b}" for a, b in spans]) for path, spans in sorted(ranges.items())]
    out += [(path, []) for path in untracked if path.endswith(SUFFIXES)]
    return out


def unformatted(path, lines):
    """The first changed line that clang-format would change, or None."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    formatted = subprocess.run(["clang-format", *lines, path], check=True, capture_output=True,
                               text=True, errors="surrogateescape").stdout
    if formatted == text:
        return None
    for number, (old, new) in enumerate(zip(text.splitlines(), formatted.splitlines()), 1):
        if old != new:
            return number
    return min(len(text.splitlines()), len(formatted.splitlines())) + 1


REPLACEMENT = re.compile(rb"<replacement offset='(\d+)' length='(\d+)'>")


def line_spans(data, lines):
    """The byte ranges [start, end] of the line ranges clang-format's
    --lines arguments name in `data` (the whole file for none)."""
    if not lines:
        return [(0, len(data))]
    starts = [0] + [i + 1 for i, byte in enumerate(data) if byte == 0x0A]
    spans = []
    for argument in lines:
        first, last = (int(n) for n in argument.split("=", 1)[1].split(":"))
        start = starts[min(first, len(starts)) - 1]
        end = starts[last] if last < len(starts) else len(data)
        spans.append((start, end))
    return spans


def suspects(batch):
    """The jobs of `batch` whose changed lines a formatting of the whole file
    would touch: one clang-format for every file of the batch (its start
    costs more than judging a file), so that only these few are judged
    again line by line as --lines does. All of them when the answer cannot
    be read."""
    done = subprocess.run(["clang-format", "--output-replacements-xml", *[path for path, _ in batch]],
                          capture_output=True)
    documents = done.stdout.split(b"<?xml")[1:]
    if done.returncode != 0 or len(documents) != len(batch):
        return list(batch)
    found = []
    for (path, lines), document in zip(batch, documents):
        with open(path, "rb") as f:
            spans = line_spans(f.read(), lines)
        for match in REPLACEMENT.finditer(document):
            offset, length = int(match.group(1)), int(match.group(2))
            if any(offset <= end and offset + length >= start for start, end in spans):
                found.append((path, lines))
                break
    return found


def main():
    parser = argparse.ArgumentParser(prog="tools/format-changed.py",
                                     description="Formats (or checks) the lines changed since BASE.")
    parser.add_argument("base", nargs="?", metavar="BASE",
                        help="the commit to compare with (default: where the branch left main)")
    parser.add_argument("--check", action="store_true",
                        help="change nothing; exit 1 naming the files whose changed lines are not formatted")
    parser.add_argument("--base-file", metavar="FILE", help="read BASE from the first word of FILE")
    args = parser.parse_args()
    if args.base and args.base_file:
        parser.error("give BASE or --base-file, not both")

    try:
        git("rev-parse", "--git-dir")
    except (OSError, subprocess.CalledProcessError):
        print("format-changed: not a git checkout: nothing to compare")
        return SKIPPED
    base = base_from_file(args.base_file) if args.base_file else args.base or default_base()
    try:
        git("rev-parse", "--verify", "--quiet", base + "^{commit}")
    except subprocess.CalledProcessError:
        if args.base_file:
            print("format-changed: %s (from %s) is not in this clone: nothing to compare" %
                  (base, args.base_file))
            return SKIPPED
        parser.error("%s is no commit" % base)

    work = jobs(base)
    # The files since an old base run into the hundreds, and a clang-format
    # costs more to start than to judge a file: the files are judged whole
    # in a few batches at once, one clang-format each, and only those whose
    # changed lines the whole file's formatting touches (few, or none) are
    # judged or formatted line by line, one clang-format each.
    workers = min(4, os.cpu_count() or 1)
    batches = [work[i::workers] for i in range(workers) if work[i::workers]]
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        judged = sorted(job for found in pool.map(suspects, batches) for job in found)
        if not args.check:
            for done in pool.map(lambda job: subprocess.run(["clang-format", "-i", *job[1], job[0]], check=True),
                                 judged):
                pass
            return 0
        found = list(pool.map(lambda job: unformatted(job[0], job[1]), judged))
    bad = [(path, line) for (path, _), line in zip(judged, found) if line is not None]
    for path, line in bad:
        print("%s:%d: not formatted as .clang-format says" % (path, line))
    if bad:
        print("format-changed: %d of %d changed files since %s are not formatted; "
              "make format FORMAT_BASE=%s formats them" % (len(bad), len(work), base[:12], base[:12]))
        return 1
    print("format-changed: the lines changed since %s are formatted (files: %d)" % (base[:12], len(work)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
