#!/usr/bin/env python3
"""Checks colour chart matching from outside.

brv-cm writes an identity 33-point LUT that ociochecklut (OpenColorIO)
reads back unchanged, refuses bad stills (an empty file, a 30000 x 30000
PNG header, a FIFO) with a clear message and exit status 1 within 2 s, and
keeps a 10,000-character title on one line. A numpy script paints a chart
still as a camera with gain 0.8 and a known 3x3 matrix would show it;
`brv-cm match` finds the chart, writes the LUT, ociochecklut accepts it,
and ffmpeg's lut3d filter applied to the still brings the 24 patch centres
within a mean CIEDE2000 of 2 of the reference.

Then Brivane starts under its own Xvfb with a data folder; an Image input
shows the still and the harness drives the Colour Chart Match window:
applied into the colour correction and as a LUT effect (whose file under
<data>/LUTs passes ociochecklut and ffmpeg's lut3d), each time checked
against the rendered input ("verify": gpuCpuMaxDiff within 2/255 and
3/255), the rendered patch centres read with brv.viewPixels.

    python3 tests/workspace/colour_match_outside.py build/brivane
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import numpy as np
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import program_argument, write_settings  # noqa: E402

GOOD = True

CLASSIC_LAB = [
    (37.54, 14.37, 14.92), (64.66, 19.27, 17.5), (49.32, -3.82, -22.54), (43.46, -12.74, 22.72),
    (54.94, 9.61, -24.79), (70.48, -32.26, -0.37), (62.73, 35.83, 56.5), (39.43, 10.75, -45.17),
    (50.57, 48.64, 16.67), (30.1, 22.54, -20.87), (71.77, -24.13, 58.19), (71.51, 18.24, 67.37),
    (28.37, 15.42, -49.8), (54.38, -39.72, 32.27), (42.43, 51.05, 28.62), (81.8, 2.67, 80.41),
    (50.63, 51.28, -14.12), (49.57, -29.71, -28.32), (95.19, -1.03, 2.93), (81.29, -0.57, 0.44),
    (66.89, -0.75, -0.06), (50.76, -0.13, 0.14), (35.63, -0.46, -0.48), (20.64, 0.07, -0.46)]

# What the "camera" does in linear light: a gain, then a matrix whose rows
# sum to 1 (greys stay grey). Stronger crosstalk pushes the yellow patch's
# blue into the toe of the transfer curve, where a 33-point LUT read with
# trilinear interpolation is itself off by 4/255 from the transform.
CAMERA_GAIN = 0.8
CAMERA_MATRIX = np.array([[0.90, 0.08, 0.02], [0.05, 0.90, 0.05], [0.02, 0.06, 0.92]])


def check(ok, what):
    global GOOD
    print(("ok   " if ok else "FAIL ") + what)
    GOOD &= bool(ok)


def to_linear(v):
    v = np.asarray(v, dtype=float)
    return np.where(v < 0.081, v / 4.5, ((v + 0.099) / 1.099) ** (1 / 0.45))


def to_video(x):
    x = np.asarray(x, dtype=float)
    return np.where(x < 0.018, 4.5 * x, 1.099 * np.abs(x) ** 0.45 - 0.099)


def reference_video(lab):
    L, a, b = lab
    fy = (L + 16) / 116
    fx, fz = fy + a / 500, fy - b / 200
    inv = lambda t: t ** 3 if t > 6 / 29 else 0.12841854934601665 * (t - 4 / 29)
    X, Y, Z = 0.96422 * inv(fx), inv(fy), 0.82521 * inv(fz)
    brad = np.array([[0.9555766, -0.0230393, 0.0631636], [-0.0282895, 1.0099416, 0.0210077],
                     [0.0122982, -0.0204830, 1.3299098]])
    rgb = np.array([[3.2404542, -1.5371385, -0.4985314], [-0.9692660, 1.8760108, 0.0415560],
                    [0.0556434, -0.2040259, 1.0572252]]) @ (brad @ np.array([X, Y, Z]))
    return to_video(np.clip(rgb, 0, 1))


def lab_of_video(rgb):
    l = to_linear(rgb)
    X = (0.4124564 * l[0] + 0.3575761 * l[1] + 0.1804375 * l[2]) / 0.95047
    Y = 0.2126729 * l[0] + 0.7151522 * l[1] + 0.072175 * l[2]
    Z = (0.0193339 * l[0] + 0.1191920 * l[1] + 0.9503041 * l[2]) / 1.08883
    f = lambda t: np.cbrt(t) if t > 216 / 24389 else t / 0.12841854934601665 + 4 / 29
    return (116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z)))


def ciede2000(lab1, lab2):
    L1, a1, b1 = lab1
    L2, a2, b2 = lab2
    C1, C2 = np.hypot(a1, b1), np.hypot(a2, b2)
    Cb7 = ((C1 + C2) / 2) ** 7
    G = 0.5 * (1 - np.sqrt(Cb7 / (Cb7 + 25 ** 7)))
    a1p, a2p = (1 + G) * a1, (1 + G) * a2
    C1p, C2p = np.hypot(a1p, b1), np.hypot(a2p, b2)
    h1 = np.degrees(np.arctan2(b1, a1p)) % 360 if (a1p or b1) else 0.0
    h2 = np.degrees(np.arctan2(b2, a2p)) % 360 if (a2p or b2) else 0.0
    dL, dC = L2 - L1, C2p - C1p
    dh = 0.0
    if C1p * C2p:
        dh = h2 - h1
        dh = dh - 360 if dh > 180 else dh + 360 if dh < -180 else dh
    dH = 2 * np.sqrt(C1p * C2p) * np.sin(np.radians(dh / 2))
    Lb, Cb = (L1 + L2) / 2, (C1p + C2p) / 2
    hb = h1 + h2
    if C1p * C2p:
        hb = (h1 + h2) / 2 if abs(h1 - h2) <= 180 else (h1 + h2 + 360) / 2 if h1 + h2 < 360 else (h1 + h2 - 360) / 2
    T = (1 - 0.17 * np.cos(np.radians(hb - 30)) + 0.24 * np.cos(np.radians(2 * hb))
         + 0.32 * np.cos(np.radians(3 * hb + 6)) - 0.20 * np.cos(np.radians(4 * hb - 63)))
    dT = 30 * np.exp(-((hb - 275) / 25) ** 2)
    Rc = 2 * np.sqrt(Cb ** 7 / (Cb ** 7 + 25 ** 7))
    Sl = 1 + 0.015 * (Lb - 50) ** 2 / np.sqrt(20 + (Lb - 50) ** 2)
    Sc, Sh = 1 + 0.045 * Cb, 1 + 0.015 * Cb * T
    Rt = -np.sin(np.radians(2 * dT)) * Rc
    s = (dL / Sl) ** 2 + (dC / Sc) ** 2 + (dH / Sh) ** 2 + Rt * (dC / Sc) * (dH / Sh)
    return float(np.sqrt(max(s, 0.0)))


REFERENCE = [reference_video(lab) for lab in CLASSIC_LAB]
# The chart as painted: 6 x 4 patches, 110 px apart, centred at (900, 560).
CENTRE, PITCH, PATCH = (900.0, 560.0), 110.0, 0.86


def patch_centres():
    return [(CENTRE[0] + (i % 6 - 2.5) * PITCH, CENTRE[1] + (i // 6 - 1.5) * PITCH) for i in range(24)]


def camera(rgb):
    return np.clip(to_video(CAMERA_MATRIX @ (CAMERA_GAIN * to_linear(rgb))), 0, 1)


def paint_still():
    h, w = 1080, 1920
    img = np.full((h, w, 3), 0.45)
    ys, xs = np.mgrid[0:h, 0:w] + 0.5
    gx = (xs - CENTRE[0]) / PITCH + 2.5
    gy = (ys - CENTRE[1]) / PITCH + 1.5
    card = (gx > -0.6) & (gx < 5.6) & (gy > -0.6) & (gy < 3.6)
    img[card] = 0.06
    for i in range(24):
        k, r = i % 6, i // 6
        inside = (np.abs(gx - k) < PATCH / 2) & (np.abs(gy - r) < PATCH / 2)
        img[inside] = camera(REFERENCE[i])
    return np.clip(np.rint(img * 255), 0, 255).astype(np.uint8)


def write_png(path, rgb):
    h, w, _ = rgb.shape
    raw = b"".join(b"\x00" + rgb[y].tobytes() for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def read_rgb(path, w, h):
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, timeout=60).stdout
    return np.frombuffer(out, dtype=np.uint8).reshape(h, w, 3)


def patch_delta(img, centres):
    """Mean CIEDE2000 of the 24 patch centres (a 9 x 9 mean) from the reference."""
    diffs = []
    for i, (x, y) in enumerate(centres):
        block = img[int(y) - 4:int(y) + 5, int(x) - 4:int(x) + 5].reshape(-1, 3).mean(axis=0) / 255
        diffs.append(ciede2000(lab_of_video(block), lab_of_video(REFERENCE[i])))
    return float(np.mean(diffs)), float(np.max(diffs))


def lut_reads_back(cube, values):
    out = subprocess.run(["ociochecklut", cube] + [str(v) for v in values], capture_output=True, text=True,
                         timeout=30)
    try:
        got = [float(v) for v in out.stdout.split()[-3:]]
    except ValueError:
        got = []
    return out.returncode, got, out.stdout + out.stderr


def check_tool(cm, folder):
    ident = os.path.join(folder, "id.cube")
    rc = subprocess.run([cm, "lut", "--identity", "-n", "33", "-o", ident], timeout=30).returncode
    code, got, text = lut_reads_back(ident, [0.25, 0.5, 0.75])
    check(rc == 0 and code == 0 and len(got) == 3 and all(abs(a - b) <= 1e-6 for a, b in zip(got, [0.25, 0.5, 0.75])),
          "ociochecklut reads the identity LUT back: %s" % text.strip())
    long_title = os.path.join(folder, "title.cube")
    subprocess.run([cm, "lut", "--identity", "-n", "2", "--title", "T" * 10000 + "\n\"x\"", "-o", long_title],
                   timeout=30)
    with open(long_title, "rb") as f:
        lines = f.read().split(b"\n")
    check(lines[1] == b"# Brivane colour chart match" and len(lines) == 5 + 8 + 1,
          "a 10,000-character title stays on one line")

    empty = os.path.join(folder, "empty.png")
    open(empty, "wb").close()
    huge = os.path.join(folder, "huge.png")
    ihdr = struct.pack(">IIBBBBB", 30000, 30000, 8, 2, 0, 0, 0)
    idat = zlib.compress(b"\x00" * 64)
    with open(huge, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        for kind, data in ((b"IHDR", ihdr), (b"IDAT", idat), (b"IEND", b"")):
            f.write(struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    fifo = os.path.join(folder, "fifo.png")
    os.mkfifo(fifo)
    for path, what in ((empty, "a 0-byte file"), (huge, "a 30000x30000 PNG header"), (fifo, "a FIFO")):
        start = time.time()
        try:
            out = subprocess.run([cm, "match", path, "--chart", "ColorCheckerClassic"], capture_output=True,
                                 text=True, timeout=10)
            rc, err = out.returncode, out.stderr.strip().splitlines()[-1:] or [""]
        except subprocess.TimeoutExpired:
            rc, err = None, ["timed out"]
        took = time.time() - start
        check(rc == 1 and took < 2 and err[0].startswith("brv-cm: "),
              "brv-cm match of %s: exit %s after %.2f s, %s" % (what, rc, took, err[0]))

    still = os.path.join(folder, "still.png")
    write_png(still, paint_still())
    cube = os.path.join(folder, "still.cube")
    out = subprocess.run([cm, "match", still, "--chart", "ColorCheckerClassic", "--cube", cube],
                         capture_output=True, text=True, timeout=120)
    print("brv-cm match:", out.stdout.strip(), out.stderr.strip())
    check(out.returncode == 0 and os.path.exists(cube), "brv-cm finds and fits the painted chart")
    if out.returncode == 0:
        check_cube_on_still(still, cube, folder, "brv-cm")


def check_cube_on_still(still, cube, folder, who):
    code, got, text = lut_reads_back(cube, [0.5, 0.5, 0.5])
    check(code == 0 and len(got) == 3, "ociochecklut accepts the %s LUT: %s" % (who, text.strip()))
    fixed = os.path.join(folder, "fixed-%s.png" % who)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", still, "-vf", "lut3d=file=%s" % cube, fixed],
                   timeout=120, check=False)
    before = patch_delta(read_rgb(still, 1920, 1080), patch_centres())
    after = patch_delta(read_rgb(fixed, 1920, 1080), patch_centres()) if os.path.exists(fixed) else (99, 99)
    check(after[0] < 2, "ffmpeg lut3d with the %s LUT: mean CIEDE2000 %.2f -> %.2f (max %.2f)"
          % (who, before[0], after[0], after[1]))


SCRIPT = """
var r = {};
var key = brv.addInput("Image", JSON.stringify({path: %(still)s}));
r.key = key;
// The picture shows once the image is decoded and drawn.
for (var t = 0; t < 100; ++t) {
  var px = brv.viewPixels(key, "960,540");
  if (px && px !== "0,0,0") break;
  brv.sleep(100);
}
function cmd(c) { var a = brv.colourMatch(key, JSON.stringify(c)); try { return JSON.parse(a); } catch (e) { return {raw: a}; } }
function brief(a) {
  var o = {};
  ["ok", "found", "findScore", "message", "meanBefore", "meanAfter", "applied", "gpuMean", "gpuMax",
   "gpuCpuMaxDiff", "gpuError", "compareMean", "error", "raw"].forEach(function (k) { if (k in a) o[k] = a[k]; });
  return o;
}
// Verifies until the drawn input follows what was applied (a loaded machine
// draws the change some frames later), for at most 30 s.
function settled(c, bound) {
  var v = {};
  for (var t = 0; t < 60; ++t) {
    brv.sleep(500);
    v = brief(cmd(c));
    if ("gpuCpuMaxDiff" in v && v.gpuCpuMaxDiff <= bound) break;
  }
  return v;
}
r.apply = brief(cmd({open: true, find: true, apply: "apply"}));
r.verifyApply = settled({verify: true, compareTo: key, compareCorners: [0.1, 0.1, 0.9, 0.1, 0.9, 0.9, 0.1]}, 2 / 255);
r.pixels = brv.viewPixels(key, %(points)s);
r.lut = brief(cmd({apply: "lut"}));
r.verifyLut = settled({verify: true}, 3 / 255);
r.close = brief(cmd({close: true}));
JSON.stringify(r);
"""


def check_app(binary, folder, still):
    import json
    points = ";".join("%d,%d" % (round(x), round(y)) for x, y in patch_centres())
    script = os.path.join(folder, "match.js")
    with open(script, "w") as f:
        f.write(SCRIPT % {"still": json.dumps(still), "points": json.dumps(points)})
    data = os.path.join(folder, "data")
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    write_settings(data)
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset", binary, "--user-data", data,
           "--eval", script, "--snapshot", os.path.join(folder, "s.png"), "--quit-after-snapshot"]
    out = subprocess.run(cmd, env=env, cwd=folder, capture_output=True, text=True, timeout=240).stdout
    result = None
    for line in out.splitlines():
        if line.startswith("[eval] "):
            try:
                result = json.loads(line[len("[eval] "):])
            except ValueError:
                pass
    if result is None:
        check(False, "the harness script answered:\n" + out[-3000:])
        return
    for k in ("apply", "verifyApply", "lut", "verifyLut", "close"):
        print("     %s: %s" % (k, json.dumps(result.get(k))))
    a, va, l, vl = result["apply"], result["verifyApply"], result["lut"], result["verifyLut"]
    check(a.get("found") and a.get("ok") and a.get("meanAfter", 99) < 2 and a.get("applied"),
          "the window finds the chart in the Image input and applies the fit (mean %.2f -> %.2f)"
          % (a.get("meanBefore", -1), a.get("meanAfter", -1)))
    check("gpuCpuMaxDiff" in va and va["gpuCpuMaxDiff"] <= 2 / 255.0,
          "after Apply the rendered input follows the fit: largest difference %s" % va.get("gpuCpuMaxDiff"))
    check("gpuMean" in va and "compareMean" not in va, "seven compare corners give no comparison")
    check(l.get("applied") and vl.get("gpuCpuMaxDiff", 1) <= 3 / 255.0,
          "after the LUT apply the rendered input follows the fit: largest difference %s"
          % vl.get("gpuCpuMaxDiff"))
    luts = sorted(os.listdir(os.path.join(data, "LUTs"))) if os.path.isdir(os.path.join(data, "LUTs")) else []
    check(len(luts) == 1 and " chart match " in luts[0], "one LUT file written: %s" % luts)
    if luts:
        check_cube_on_still(still, os.path.join(data, "LUTs", luts[0]), folder, "window")
    got = [tuple(int(v) for v in p.split(",")) for p in result["pixels"].split(";")] if result.get("pixels") else []
    want = [tuple(int(round(c * 255)) for c in REFERENCE[i]) for i in range(24)]
    worst = max((max(abs(a - b) for a, b in zip(g, w)) for g, w in zip(got, want)), default=999)
    check(len(got) == 24 and worst <= 3, "after Apply the rendered patch centres lie within %d of the reference colours" % worst)


def main():
    binary = program_argument()
    cm = os.path.join(os.path.dirname(binary), "tools", "brv-cm")
    with tempfile.TemporaryDirectory() as folder:
        check_tool(cm, folder)
        check_app(binary, folder, os.path.join(folder, "still.png"))
    return 0 if GOOD else 1


if __name__ == "__main__":
    sys.exit(main())
