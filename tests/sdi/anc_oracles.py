#!/usr/bin/env python3
"""Our caption packets read by independent decoders.

brv-anc writes our CEA-608 pairs as an SCC file, which ffmpeg's SCC reader
and caption decoder turn into subtitles; and our caption distribution
packets at 25, 29.97 and 59.94 fps, which GStreamer's ccconverter unpacks
into the same CEA-708 data our encoder put into them.

usage: anc_oracles.py <brv-anc>
"""
import os
import subprocess
import sys
import tempfile

SKIP = 77


def have(tool):
    return any(os.access(os.path.join(d, tool), os.X_OK) for d in os.environ.get("PATH", "").split(":"))


def triples(data):
    return [data[i:i + 3] for i in range(0, len(data) - len(data) % 3, 3)]


def dtvcc(data):
    """The valid DTVCC triples (packet start and data), in order."""
    return [t for t in triples(data) if t[0] & 0x04 and t[0] & 0x02]


def main():
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK) or os.path.isdir(sys.argv[1]):
        print("usage: tests/sdi/anc_oracles.py <brv-anc>   (build/tools/brv_anc/brv-anc)", file=sys.stderr)
        sys.exit(2)
    anc = sys.argv[1]
    if not (have("ffmpeg") and have("gst-launch-1.0")):
        print("ffmpeg or gst-launch-1.0 missing")
        return SKIP
    lines = ["Hello world", "Second line", "Caf\u00e9 {x}"]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        scc = os.path.join(tmp, "x.scc")
        subprocess.run([anc, "scc", scc] + lines, check=True)
        srt = subprocess.run(["ffmpeg", "-v", "error", "-i", scc, "-f", "srt", "-"],
                             capture_output=True, text=True, timeout=120)
        if srt.returncode != 0:
            failures.append("ffmpeg refused our SCC: " + srt.stderr)
        for line in lines:
            if line not in srt.stdout:
                failures.append("ffmpeg's subtitles lack %r:\n%s" % (line, srt.stdout))

        for fps, rate, count in (("25", "25/1", 24), ("29.97", "30000/1001", 20),
                                 ("59.94", "60000/1001", 10)):
            cdp = os.path.join(tmp, "x%s.cdp" % fps)
            cc = os.path.join(tmp, "x%s.cc" % fps)
            out = os.path.join(tmp, "x%s.out" % fps)
            subprocess.run([anc, "cdp", cdp, cc, fps] + lines, check=True)
            # Every packet carries the rate's full count of triples, so the
            # packets share one size and filesrc hands out one per buffer.
            size = 13 + 3 * count
            if os.path.getsize(cdp) % size != 0:
                failures.append("%s fps: packets of unequal size" % fps)
                continue
            gst = subprocess.run(
                ["gst-launch-1.0", "-q", "filesrc", "location=" + cdp, "blocksize=%d" % size, "!",
                 "closedcaption/x-cea-708,format=(string)cdp,framerate=(fraction)" + rate, "!",
                 "ccconverter", "!", "closedcaption/x-cea-708,format=(string)cc_data", "!",
                 "filesink", "location=" + out], capture_output=True, text=True, timeout=120)
            if gst.returncode != 0:
                failures.append("%s fps: ccconverter refused our packets: %s" % (fps, gst.stderr))
                continue
            ours = dtvcc(open(cc, "rb").read())
            theirs = dtvcc(open(out, "rb").read())
            if not ours or ours != theirs:
                failures.append("%s fps: ccconverter's CEA-708 data differs (%d vs %d triples)"
                                % (fps, len(ours), len(theirs)))
    for f in failures:
        print("FAIL:", f)
    print("ok" if not failures else "%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
