#!/usr/bin/env python3
"""Checks a take's two editing timelines against each other.

Usage: timeline_check.py TAKE.fcpxml TAKE.xml [--assets]

Both documents are parsed; every reference must resolve (FCPXML resource
and angle ids, xmeml file ids), the program edit's cuts must follow one
another without gap and sum to the sequence duration, and both documents
must cut at the same frames. Prints the cut list, one "angle start end"
line per cut (angle id, seconds), and with --assets one "asset frames path"
line per recording. Exits 1 with the reason on the first failure.
"""
import sys
import urllib.parse
import xml.etree.ElementTree as ET
from fractions import Fraction


def fail(message):
    print("timeline_check: " + message, file=sys.stderr)
    sys.exit(1)


def seconds(text):
    if text == "0s":
        return Fraction(0)
    if not text.endswith("s") or "/" not in text:
        fail("not a rational time: " + text)
    num, den = text[:-1].split("/")
    return Fraction(int(num), int(den))


def check_fcpxml(path):
    root = ET.parse(path).getroot()
    resources = root.find("resources")
    ids = {el.get("id"): el for el in resources}
    fmt = resources.find("format")
    frame = seconds(fmt.get("frameDuration"))
    media = resources.find("media")
    angles = {}
    for angle in media.iter("mc-angle"):
        clip = angle.find("asset-clip")
        if clip.get("ref") not in ids or ids[clip.get("ref")].tag != "asset":
            fail("angle %s refers to no asset" % angle.get("angleID"))
        angles[angle.get("angleID")] = clip.get("ref")
    sequence = root.find("library/event/project/sequence")
    total = seconds(sequence.get("duration"))
    cuts = []
    at = Fraction(0)
    for clip in sequence.find("spine"):
        if clip.get("ref") != media.get("id"):
            fail("a cut refers to no multicam clip")
        start = seconds(clip.get("offset"))
        length = seconds(clip.get("duration"))
        if start != at:
            fail("the cut at %s s does not follow the one before" % float(start))
        for source in clip.findall("mc-source"):
            if source.get("angleID") not in angles:
                fail("unknown angle " + source.get("angleID"))
        for lane in clip.findall("asset-clip"):
            if lane.get("ref") not in ids:
                fail("a lane clip refers to no asset")
        shown = [s.get("angleID") for s in clip.findall("mc-source") if s.get("srcEnable") in ("all", "video")]
        cuts.append((shown[0], start, start + length))
        at = start + length
    if at != total:
        fail("the cuts last %s s, the sequence %s s" % (float(at), float(total)))
    assets = []
    for el in resources.findall("asset"):
        src = urllib.parse.unquote(urllib.parse.urlparse(el.find("media-rep").get("src")).path)
        assets.append((round(seconds(el.get("duration")) / frame), src))
    return cuts, frame, assets


def check_xmeml(path):
    root = ET.parse(path).getroot()
    defined = set()
    sequences = {}
    for sequence in root.iter("sequence"):
        for clip in sequence.iter("clipitem"):
            f = clip.find("file")
            if f.find("name") is not None:
                defined.add(f.get("id"))
            elif f.get("id") not in defined:
                fail("clip %s refers to file %s before it is described" % (clip.get("id"), f.get("id")))
        sequences[sequence.get("id")] = sequence
    edit = sequences.get("sequence-edit")
    if edit is None:
        fail("no program edit sequence")
    total = int(edit.find("duration").text)
    cuts = []
    at = 0
    for clip in edit.find("media/video/track"):
        start, end = int(clip.find("start").text), int(clip.find("end").text)
        if start != at:
            fail("the xmeml cut at frame %d does not follow the one before" % start)
        cuts.append((start, end))
        at = end
    if at != total:
        fail("the xmeml cuts last %d frames, the sequence %d" % (at, total))
    return cuts


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 2:
        fail("usage: timeline_check.py TAKE.fcpxml TAKE.xml [--assets]")
    cuts, frame, assets = check_fcpxml(args[0])
    frames = [(round(start / frame), round(end / frame)) for _, start, end in cuts]
    if frames != check_xmeml(args[1]):
        fail("the two documents cut at different frames")
    for angle, start, end in cuts:
        print("%s %.3f %.3f" % (angle, float(start), float(end)))
    if "--assets" in sys.argv:
        for count, path in assets:
            print("asset %d %s" % (count, path))


if __name__ == "__main__":
    main()
