#!/usr/bin/python3
"""Scoreboard OCR reading from outside: Pillow draws the boards
(make_boards.py), build/tools/ocr_read reads each region and prints the
result document, and tesseract's own command line lists the languages
the engine must report.

    ocr_reading_outside.py BUILD_DIR
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
NO_DATA_NOTE = ("No text recognition data is installed (tesseract-ocr-eng): text regions cannot be "
                "read; digit regions work.")

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def run(cmd, env=None):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=240, env=env)


def read(tool, path, region, env=None, out=None):
    """The result document; its exit code must be 1 exactly when the
    document holds an error (a wrong exit code is recorded as a failure)."""
    cmd = [tool, path, json.dumps(region, ensure_ascii=False)] + ([out] if out else [])
    r = run(cmd, env)
    try:
        doc = json.loads(r.stdout)
    except ValueError:
        return {"error": "exit %d: %s" % (r.returncode, r.stderr[-300:])}
    want = 1 if doc.get("error") else 0
    check(r.returncode == want, "%s exits %d with error %r (got %d)" % (os.path.basename(path), want,
                                                                       doc.get("error"), r.returncode))
    return doc


def main():
    if len(sys.argv) != 2 or not os.access(os.path.join(sys.argv[1], "tools", "ocr_read"), os.X_OK):
        print("usage: ocr_reading_outside.py BUILD_DIR   (the build folder holding tools/ocr_read)",
              file=sys.stderr)
        sys.exit(2)
    build = os.path.abspath(sys.argv[1])
    tool = os.path.join(build, "tools", "ocr_read")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory(prefix="brv-ocr-") as tmp:
        boards = os.path.join(tmp, "boards")
        subprocess.run([sys.executable, os.path.join(HERE, "make_boards.py"), boards], check=True, timeout=120)
        with open(os.path.join(boards, "boards.json"), encoding="utf-8") as f:
            entries = json.load(f)

        for e in entries:
            doc = read(tool, e["path"], e["region"], env)
            label = "%s (%s)" % (e["name"], e["variant"])
            check(doc.get("text") == e["text"], "%s reads %r: %r %s" % (label, e["text"], doc.get("text"),
                                                                     doc.get("error", "")))
            if e["variant"] == "sharp":
                check(doc.get("accepted") is True, label + " is accepted")
                check(doc.get("error") == "", label + " has no error")

        # The picture that was read goes to the output path; text regions
        # also get their glyphs set apart.
        text_entry = next(e for e in entries if e["name"] == "home" and e["variant"] == "sharp")
        out = os.path.join(tmp, "home-read.png")
        read(tool, text_entry["path"], text_entry["region"], env, out)
        check(os.path.getsize(out) > 0, "the read picture is written")
        check(os.path.exists(out + ".spaced.png"), "the spaced picture is written for a text region")

        # Files that must not upset the reader: a PNG header claiming
        # 20000 x 20000 pixels (refused before decoding), a truncated PNG,
        # region text that is not JSON.
        huge = os.path.join(tmp, "huge.png")
        ihdr = b"IHDR" + struct.pack(">IIBBBBB", 20000, 20000, 8, 2, 0, 0, 0)
        with open(huge, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + ihdr + struct.pack(">I", zlib.crc32(ihdr)))
        doc = read(tool, huge, {"x": 0, "y": 0, "w": 1, "h": 1}, env)
        check(doc.get("error") == "No picture" and doc.get("accepted") is False,
              "a 20000 x 20000 header reads as no picture: %r" % doc.get("error"))
        clock = entries[0]["path"]
        cut = os.path.join(tmp, "cut.png")
        with open(clock, "rb") as f:
            data = f.read()
        with open(cut, "wb") as f:
            f.write(data[: len(data) // 3])
        doc = read(tool, cut, entries[0]["region"], env)
        check("text" in doc and "accepted" in doc, "a truncated PNG gives a result document")
        doc = read(tool, os.path.join(tmp, "missing.png"), {"x": 0, "y": 0, "w": 1, "h": 1}, env)
        check(doc.get("error") == "No picture", "a missing picture reads as no picture: %r" % doc.get("error"))
        for args in ([], ["--help"], [clock, "{}", os.path.join(tmp, "o.png"), "extra"]):
            r = run([tool] + args, env)
            check(r.returncode == 2 and "usage: ocr_read" in r.stderr,
                  "ocr_read %s prints its usage and exits 2 (got %d)" % (" ".join(args), r.returncode))
        for region, reason in (("{not json", "the region is not a JSON object"),
                               ('{"x":0,"y":0,"w":1,"h":1,"kind":"Words"}', 'unknown region kind "Words"')):
            r = run([tool, clock, region], env)
            check(r.returncode == 2 and reason in r.stderr and not r.stdout,
                  "ocr_read with the region %s says %s and exits 2 (got %d)" % (region, reason, r.returncode))

        # Languages: the engine reports what tesseract itself lists.
        listed = run(["tesseract", "--list-langs"])
        langs = [line.strip() for line in listed.stdout.splitlines()[1:] if line.strip()]
        engine = json.loads(run([tool, "--engine"], env).stdout)
        check(engine["languages"] == langs, "languages %s match tesseract --list-langs %s" % (engine["languages"], langs))
        check(engine["engine"] == "Tesseract" and engine["available"] is True, "the engine is available")
        check(engine["russian"] is True and engine["note"] == "", "Russian is read, no note")

        # Without recognition data text regions cannot be read and say why;
        # digit regions still work.
        empty = os.path.join(tmp, "no-tessdata")
        os.makedirs(empty)
        bare = dict(env, TESSDATA_PREFIX=empty + "/")
        for e in entries:
            if e["variant"] != "sharp":
                continue
            doc = read(tool, e["path"], e["region"], bare)
            note = doc.get("textRecognition", {}).get("note")
            if e["region"]["kind"] == "Digits":
                check(doc.get("text") == "12:34", "without data the clock still reads 12:34: %r" % doc.get("text"))
            elif e["region"]["kind"] == "Number":
                check(doc.get("text") == e["text"],
                      "without data the printed figures still read %r: %r" % (e["text"], doc.get("text")))
            elif e["region"]["kind"] == "Text":
                check(note == NO_DATA_NOTE, "without data %s gives the note: %r" % (e["name"], note))
                check(doc.get("text") == "" and doc.get("accepted") is False and doc.get("error"),
                      "without data %s reads nothing and reports an error" % e["name"])
        bare_langs = run(["tesseract", "--list-langs"], bare).stdout.splitlines()[1:]
        bare_engine = json.loads(run([tool, "--engine"], bare).stdout)
        check(bare_engine["languages"] == [l.strip() for l in bare_langs if l.strip()] == [],
              "an empty data folder lists no languages, as tesseract does")

    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main()
