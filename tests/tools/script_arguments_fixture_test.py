#!/usr/bin/env python3
"""The arguments check on a tree of its own: a shell script, a Python script
and an executable script without an extension that no case runs are each
named, in the tools and the tests folders alike; a script with a case, an
outside check (the check gives each one a case by itself), a file that does
not run by itself and a program built from a CMakeLists.txt are judged as
the check judges them.

    script_arguments_fixture_test.py
"""
import os
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import script_arguments_test as check  # noqa: E402


def write(root, path, text, executable=False):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)
    if executable:
        os.chmod(full, os.stat(full).st_mode | stat.S_IXUSR)
    return full


def main():
    if len(sys.argv) != 1:
        print("usage: script_arguments_fixture_test.py (it takes no arguments)", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="brv-args-fixture-") as root:
        covered = write(root, "tools/covered.sh", "#!/bin/bash\nexit 2\n")
        write(root, "tools/lonely.sh", "echo lonely\n")
        write(root, "tests/audio/lonely_helper.py", "print('hello')\n")
        write(root, "tools/lonely-tool", "#!/bin/sh\nexit 0\n", executable=True)
        write(root, "tests/audio/unmarked-tool", "exit 0\n", executable=True)
        write(root, "tests/audio/level_outside.py", "#!/usr/bin/env python3\n")
        write(root, "tests/audio/data/notes.txt", "not a program\n")
        write(root, "tools/CMakeLists.txt", "add_executable(brv-lonely main.cpp)\n"
                                            "add_executable(brv_tests_audio t.cpp)\n")
        table = [("covered.sh without arguments", ["bash", covered], 2, "usage")]
        left = check.without_case(root, table)
    want = ["tests/audio/lonely_helper.py", "tests/audio/unmarked-tool", "tools/lonely-tool",
            "tools/lonely.sh", "brv-lonely"]
    ok = left == want
    print(("ok    " if ok else "FAIL  ") + "the scripts and programs without a case: %s (want %s)"
          % (left, want))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
