#!/usr/bin/env python3
"""Brivane's fly-through worker.

Reads one JSON command per line on standard input and answers one JSON
object per line on standard output:

  hello                      as soon as commands can be read
  missing {packages}         when a package it needs cannot be imported
  ready {device}             after "warmup"
  calibrated {K, R, t, error, hfov, perPoint}   for "calibrate"
  progress {pct} / done {out}                   for "render"
  error {message, trace}     when a command fails

"calibrate" finds the focal length from the one view (the principal point
at the picture's centre, square pixels) with OpenCV's pose solver, then
the pose. "render" with the "3D" engine warps the frozen pictures of the
calibrated cameras through the court plane along a camera path between
them and cross-fades; the "AI" engine offers only the "Dummy" provider,
which leaves each leg's first and last pictures in a folder of its own and
fills the leg with a dissolve. The video is Motion-JPEG in AVI.
Diagnostics go to standard error."""
import json
import math
import os
import sys
import traceback


def say(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def log(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


say({"event": "hello"})

MISSING = []
try:
    import numpy as np
except Exception:  # noqa: BLE001 - any failure to import counts as missing
    MISSING.append("python3-numpy")
try:
    import cv2
except Exception:  # noqa: BLE001
    MISSING.append("python3-opencv")
if MISSING:
    say({"event": "missing", "packages": MISSING})


# ---- calibration ----

def solve_pose(obj, img, f, cx, cy):
    K = np.array([[f, 0, cx], [0, f, cy], [0, 0, 1]], dtype=np.float64)
    dist = np.zeros(5)
    ok, rvec, tvec = cv2.solvePnP(obj, img, K, dist, flags=cv2.SOLVEPNP_SQPNP)
    if not ok:
        ok, rvec, tvec = cv2.solvePnP(obj, img, K, dist, flags=cv2.SOLVEPNP_ITERATIVE)
    if not ok:
        return None
    rvec, tvec = cv2.solvePnPRefineLM(obj, img, K, dist, rvec, tvec)
    proj, _ = cv2.projectPoints(obj, rvec, tvec, K, dist)
    errors = np.linalg.norm(proj.reshape(-1, 2) - img, axis=1)
    return K, rvec, tvec, errors


def rms(result):
    if result is None:
        return float("inf")
    return float(np.sqrt(np.mean(result[3] ** 2)))


def calibrate(cmd):
    points = cmd.get("points")
    size = cmd.get("size")
    if not isinstance(points, list) or len(points) < 4:
        raise ValueError("at least 4 points are needed")
    if not isinstance(size, list) or len(size) != 2:
        raise ValueError("the picture size is missing")
    rows = [p for p in points if isinstance(p, list) and len(p) == 5]
    if len(rows) != len(points):
        raise ValueError("every point needs X, Y, Z, u and v")
    data = np.array(rows, dtype=np.float64)
    obj = data[:, 0:3].copy()
    img = data[:, 3:5].copy()
    w, h = float(size[0]), float(size[1])
    if w <= 0 or h <= 0:
        raise ValueError("the picture size is not positive")
    cx, cy = w / 2, h / 2
    # The focal length: a scan over a wide range of lenses, then a golden
    # section search around the best one.
    lo, hi = math.log(0.1 * w), math.log(20 * w)
    grid = [lo + (hi - lo) * i / 80 for i in range(81)]
    scores = [rms(solve_pose(obj, img, math.exp(g), cx, cy)) for g in grid]
    best = int(np.argmin(scores))
    a = grid[max(best - 1, 0)]
    b = grid[min(best + 1, len(grid) - 1)]
    g = (math.sqrt(5) - 1) / 2
    c, d = b - g * (b - a), a + g * (b - a)
    fc, fd = rms(solve_pose(obj, img, math.exp(c), cx, cy)), rms(solve_pose(obj, img, math.exp(d), cx, cy))
    for _ in range(60):
        if fc < fd:
            b, d, fd = d, c, fc
            c = b - g * (b - a)
            fc = rms(solve_pose(obj, img, math.exp(c), cx, cy))
        else:
            a, c, fc = c, d, fd
            d = a + g * (b - a)
            fd = rms(solve_pose(obj, img, math.exp(d), cx, cy))
    f = math.exp((a + b) / 2)
    result = solve_pose(obj, img, f, cx, cy)
    if result is None:
        raise ValueError("no camera pose fits these points")
    K, rvec, tvec, errors = result
    R, _ = cv2.Rodrigues(rvec)
    return {"K": K.flatten().tolist(), "R": R.flatten().tolist(), "t": tvec.flatten().tolist(),
            "error": float(np.sqrt(np.mean(errors ** 2))),
            "hfov": math.degrees(2 * math.atan(w / 2 / f)),
            "perPoint": errors.tolist()}


# ---- rendering ----

def freeze_frame(cam, freeze):
    times = cam.get("times") or []
    video = cam.get("video", "")
    capture = cv2.VideoCapture(video)
    frames = []
    while True:
        ok, frame = capture.read()
        if not ok:
            break
        frames.append(frame)
    capture.release()
    if not frames:
        raise ValueError("camera %s: no pictures in %s" % (cam.get("slot"), video))
    # The frames that were read keep their order; pick the one recorded
    # nearest the frozen moment.
    if times and len(times) == len(frames):
        index = min(range(len(frames)), key=lambda i: abs(times[i] - freeze))
    else:
        index = len(frames) // 2
    return frames[index]


def plane_homography(K, R, t):
    return K @ np.column_stack([R[:, 0], R[:, 1], t])


def camera_model(cam, width, height):
    c = cam.get("calibration") or {}
    K = np.array(c["K"], dtype=np.float64).reshape(3, 3)
    R = np.array(c["R"], dtype=np.float64).reshape(3, 3)
    t = np.array(c["t"], dtype=np.float64).reshape(3)
    cw, ch = float(c.get("width") or width), float(c.get("height") or height)
    S = np.diag([width / cw, height / ch, 1.0])
    return S @ K, R, t


def interpolate_pose(a, b, s):
    Ka, Ra, ta = a
    Kb, Rb, tb = b
    ca, cb = -Ra.T @ ta, -Rb.T @ tb
    centre = (1 - s) * ca + s * cb
    rel, _ = cv2.Rodrigues(Rb @ Ra.T)
    step, _ = cv2.Rodrigues(rel * s)
    R = step @ Ra
    K = (1 - s) * Ka + s * Kb
    return K, R, -R @ centre


def render(cmd):
    cameras = cmd.get("cameras") or []
    if len(cameras) < 2:
        raise ValueError("a flight needs two cameras")
    engine = cmd.get("engine", "3D")
    provider = cmd.get("provider", "Dummy")
    if engine == "AI" and provider != "Dummy":
        raise ValueError("the AI provider '%s' is not available" % provider)
    fps = float(cmd.get("fps") or 25)
    seconds = float(cmd.get("seconds") or 3)
    out = cmd.get("out")
    workdir = cmd.get("workdir") or os.path.dirname(out)
    total = max(int(round(seconds * fps)), 2)
    freeze = float(cmd.get("freeze") or 0)
    stills = [freeze_frame(c, freeze) for c in cameras]
    height, width = stills[0].shape[:2]
    stills = [s if s.shape[:2] == (height, width) else cv2.resize(s, (width, height)) for s in stills]
    models = None
    if engine != "AI":
        models = [camera_model(c, width, height) for c in cameras]
    writer = cv2.VideoWriter(out, cv2.VideoWriter_fourcc(*"MJPG"), fps, (width, height))
    if not writer.isOpened():
        raise ValueError("cannot write " + out)
    legs = len(cameras) - 1
    if engine == "AI":
        for leg in range(legs):
            folder = os.path.join(workdir, "leg%d" % (leg + 1))
            os.makedirs(folder, exist_ok=True)
            cv2.imwrite(os.path.join(folder, "start.jpg"), stills[leg])
            cv2.imwrite(os.path.join(folder, "end.jpg"), stills[leg + 1])
    last_pct = -1
    for i in range(total):
        u = i / (total - 1) * legs
        leg = min(int(u), legs - 1)
        s = u - leg
        if engine == "AI":
            frame = cv2.addWeighted(stills[leg], 1 - s, stills[leg + 1], s, 0)
        else:
            view = interpolate_pose(models[leg], models[leg + 1], s)
            H_view = plane_homography(*view)
            layers = []
            for k in (leg, leg + 1):
                H_src = plane_homography(*models[k])
                M = H_view @ np.linalg.inv(H_src)
                layers.append(cv2.warpPerspective(stills[k], M, (width, height)))
            frame = cv2.addWeighted(layers[0], 1 - s, layers[1], s, 0)
        writer.write(frame)
        pct = int(100 * (i + 1) / total)
        if pct != last_pct and (pct % 5 == 0 or pct == 100):
            say({"event": "progress", "id": cmd.get("id", 0), "pct": pct})
            last_pct = pct
    writer.release()
    return {"out": out}


def main():
    for raw in sys.stdin:
        line = raw.strip()
        if not line:
            continue
        try:
            cmd = json.loads(line)
        except ValueError:
            say({"event": "error", "id": 0, "message": "the command is not JSON"})
            continue
        if not isinstance(cmd, dict):
            say({"event": "error", "id": 0, "message": "the command is not an object"})
            continue
        name = cmd.get("cmd")
        ident = cmd.get("id", 0)
        if name == "quit":
            break
        if name == "warmup":
            if not MISSING:
                say({"event": "ready", "device": "cpu"})
            continue
        if MISSING:
            say({"event": "error", "id": ident, "message": "Python packages missing: " + " ".join(MISSING)})
            continue
        try:
            if name == "calibrate":
                reply = calibrate(cmd)
                reply.update({"event": "calibrated", "id": ident})
            elif name == "render":
                reply = render(cmd)
                reply.update({"event": "done", "id": ident})
            else:
                raise ValueError("unknown command: %s" % name)
            say(reply)
        except Exception as e:  # noqa: BLE001 - every failure becomes an error reply
            trace = traceback.format_exc()
            log(trace)
            say({"event": "error", "id": ident, "message": str(e) or type(e).__name__, "trace": trace})


if __name__ == "__main__":
    main()
