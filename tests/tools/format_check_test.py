#!/usr/bin/env python3
"""tools/format-changed.py --check on a fixture repository: it fails naming
the file of an unformatted line changed since the base (in src/ or tools/,
committed or not, or a new file), passes on old unformatted lines nobody
touched and on files that are not C++, and skips (77) when the base file
names a commit the clone does not have. After the formatting run (no
--check) the same tree passes.

    format_check_test.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

OLD = "int  old_unformatted  =1;\n"
FORMATTED = "int answer() { return 42; }\n"
UNFORMATTED = "int   answer( ){return 42;}\n"


def git(repo, *args):
    return subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True, text=True).stdout


def write(repo, path, text, mode="w"):
    full = os.path.join(repo, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, mode, encoding="utf-8") as f:
        f.write(text)


def fixture(source, root, name):
    """A repository with an old unformatted line in src/a.cpp and a base
    file naming the commit that holds it."""
    repo = os.path.join(root, name)
    os.makedirs(repo)
    git(repo, "init", "-q", "-b", "main")
    git(repo, "config", "user.email", "check@example.invalid")
    git(repo, "config", "user.name", "check")
    shutil.copy(os.path.join(source, ".clang-format"), repo)
    write(repo, "src/a.cpp", OLD)
    write(repo, "tools/t/main.cpp", OLD)
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "old")
    write(repo, ".ci/format-base", git(repo, "rev-parse", "HEAD"))
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "base")
    return repo


def main():
    if len(sys.argv) != 2 or not os.path.isfile(os.path.join(sys.argv[1], "tools", "format-changed.py")):
        print("usage: tests/tools/format_check_test.py SOURCE_DIR", file=sys.stderr)
        sys.exit(2)
    source = os.path.abspath(sys.argv[1])
    script = os.path.join(source, "tools", "format-changed.py")

    def commit(repo):
        git(repo, "add", "-A")
        git(repo, "commit", "-q", "-m", "change")

    # (what, change to the fixture, exit code, a file the output names)
    table = [
        ("old unformatted lines nobody touched pass", lambda r: None, 0, None),
        ("a formatted line added passes", lambda r: (write(r, "src/a.cpp", FORMATTED, "a"), commit(r)), 0, None),
        ("an unformatted line committed fails", lambda r: (write(r, "src/a.cpp", UNFORMATTED, "a"), commit(r)),
         1, "src/a.cpp:2:"),
        ("an unformatted line not yet committed fails", lambda r: write(r, "src/a.cpp", UNFORMATTED, "a"), 1,
         "src/a.cpp:2:"),
        ("an unformatted line under tools/ fails", lambda r: (write(r, "tools/t/main.cpp", UNFORMATTED, "a"),
                                                              commit(r)), 1, "tools/t/main.cpp:2:"),
        ("a new file not yet added fails whole", lambda r: write(r, "tests/b_test.cpp", UNFORMATTED), 1,
         "tests/b_test.cpp:1:"),
        ("a file that is not C++ passes", lambda r: (write(r, "src/notes.txt", UNFORMATTED), commit(r)), 0, None),
        ("a base the clone does not have skips",
         lambda r: (write(r, ".ci/format-base", "0123456789abcdef0123456789abcdef01234567\n"), commit(r)), 77, None),
    ]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="brv-format-") as root:
        for i, (what, change, code, named) in enumerate(table):
            repo = fixture(source, root, "r%d" % i)
            change(repo)
            r = subprocess.run([sys.executable, script, "--check", "--base-file", ".ci/format-base"], cwd=repo,
                               capture_output=True, text=True)
            ok = r.returncode == code and (named is None or named in r.stdout)
            if code == 1:
                # The formatting run mends what the check found, and only that.
                subprocess.run([sys.executable, script, "--base-file", ".ci/format-base"], cwd=repo, check=True)
                again = subprocess.run([sys.executable, script, "--check", "--base-file", ".ci/format-base"],
                                       cwd=repo, capture_output=True, text=True)
                with open(os.path.join(repo, "src/a.cpp"), encoding="utf-8") as f:
                    ok = ok and again.returncode == 0 and f.read().startswith(OLD)
            print(("ok    " if ok else "FAIL  ") + "%s (exit %d, want %d)" % (what, r.returncode, code))
            if not ok:
                print("      " + (r.stdout + r.stderr).strip().replace("\n", "\n      "))
                failures += 1
    print("all checks passed" if not failures else "%d check(s) failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
