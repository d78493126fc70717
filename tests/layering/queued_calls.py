#!/usr/bin/env python3
"""Every call our code queues to an object on another thread goes through
queueCall or callAndWait (app/queued_call.h), which mark its two ends for
ThreadSanitizer: Qt's event queue is ordered by a lock the sanitizer cannot
see, so a bare QMetaObject::invokeMethod that queues a functor (a lambda, a
function object or a member function) hides what it hands over, and the
sanitizer reports the call's reads as races or, worse, is taught to ignore
them. A method called by its name with a queued connection type is a
hand-off too and is named the same way; one called by name directly, or
left to Qt's automatic choice on its own thread, is not. app/queued_call.h
itself is the one file that calls it. Prints each bare call and fails.

    python3 tests/layering/queued_calls.py SOURCE_FOLDER (the src folder to sweep)"""
import os
import re
import sys

CALL = re.compile(r"\bQMetaObject\s*::\s*invokeMethod\s*\(")
QUEUED = re.compile(r"\bQt\s*::\s*(?:Blocking)?QueuedConnection\b")
# A method named by a string: a literal, or one of Qt's literal macros.
BY_NAME = re.compile(r'^(?:u8|u|U|L)?"|^(?:QStringLiteral|QByteArrayLiteral|QLatin1String)\s*\(')
# The one file that may call it.
ALLOWED = {"app/queued_call.h"}


def code_only(text, keep_strings=True):
    """The text with its comments blanked (line breaks kept), and the
    insides of its string and character literals too unless keep_strings,
    so positions and lines hold."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(text[i:end] if keep_strings else re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1] if keep_strings else c + " " * max(0, min(j, n) - i - 1) + text[j:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def arguments(code, start):
    """The call's arguments from just after its opening bracket, split at
    the commas outside brackets and literals."""
    args, depth, current = [], 0, []
    i, n = start, len(code)
    while i < n:
        c = code[i]
        if c in "\"'":
            j = i + 1
            while j < n and code[j] != c:
                j += 2 if code[j] == "\\" else 1
            current.append(code[i:j + 1])
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append("".join(current).strip())
                return args
            depth -= 1
        elif c == "," and depth == 0:
            args.append("".join(current).strip())
            current = []
            i += 1
            continue
        current.append(c)
        i += 1
    return args


def bare_calls(rel, text):
    code = code_only(text)
    found = []
    for match in CALL.finditer(code_only(text, keep_strings=False)):
        line = code.count("\n", 0, match.start()) + 1
        args = arguments(code, match.end())
        if len(args) < 2:
            continue
        if not BY_NAME.match(args[1]):
            found.append("%s:%d queues a functor with a bare QMetaObject::invokeMethod: call queueCall or "
                         "callAndWait (app/queued_call.h)" % (rel, line))
        elif any(QUEUED.search(a) for a in args[2:]):
            found.append("%s:%d queues %s by name with a bare QMetaObject::invokeMethod: call it in "
                         "queueCall or callAndWait (app/queued_call.h)" % (rel, line, args[1]))
    return found


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print("usage: python3 tests/layering/queued_calls.py SOURCE_FOLDER (the src folder to sweep)",
              file=sys.stderr)
        return 2
    src = os.path.abspath(sys.argv[1].rstrip("/"))
    root = os.path.dirname(src)
    failures = []
    files = 0
    for folder, folders, names in os.walk(src):
        folders.sort()
        for name in sorted(names):
            if not name.endswith((".cpp", ".h", ".inc")):
                continue
            path = os.path.join(folder, name)
            if os.path.relpath(path, src) in ALLOWED:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            files += 1
            failures.extend(bare_calls(os.path.relpath(path, root), text))
    for line in failures:
        print("FAIL", line)
    print("%d files, %d bare queued calls" % (files, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
