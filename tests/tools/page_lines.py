#!/usr/bin/env python3
"""No line of a page runs over 300 characters outside its code blocks and
tables: a long paragraph or list item is written over several lines (it
renders the same), so that a diff of a page shows what changed and a reader
in a terminal or an editor sees a sentence at a time. Each line over the
bound fails, named with its page, line number and length.

    python3 tests/tools/page_lines.py [root]

The pages are README.md, CONTRIBUTING.md, docs/*.md, docs/windows/*.md and
bench/*.md under root (the source folder by default)."""
import glob
import os
import sys

LIMIT = 300


def pages(root):
    found = [os.path.join(root, name) for name in ("README.md", "CONTRIBUTING.md")]
    found += sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    found += sorted(glob.glob(os.path.join(root, "docs", "windows", "*.md")))
    found += sorted(glob.glob(os.path.join(root, "bench", "*.md")))
    return [p for p in found if os.path.isfile(p)]


def long_lines(path):
    """(line number, length) of each line over the bound outside code blocks
    (``` or ~~~ fences) and table rows."""
    found = []
    fence = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.rstrip("\n")
            stripped = text.lstrip()
            if fence is None and stripped.startswith(("```", "~~~")):
                fence = stripped[:3]
                continue
            if fence is not None:
                if stripped.startswith(fence):
                    fence = None
                continue
            if stripped.startswith("|"):
                continue
            if len(text) > LIMIT:
                found.append((number, len(text)))
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if not os.path.isdir(root):
        print("usage: page_lines.py [SOURCE_DIR]", file=sys.stderr)
        return 2
    checked = pages(root)
    faults = 0
    for path in checked:
        for number, length in long_lines(path):
            print("FAIL %s:%d: %d characters (at most %d outside code blocks and tables: break the line "
                  "at a sentence)" % (os.path.relpath(path, root), number, length, LIMIT))
            faults += 1
    print("%d pages, %d lines over %d characters" % (len(checked), faults, LIMIT))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
