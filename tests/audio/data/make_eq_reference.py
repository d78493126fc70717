#!/usr/bin/env python3
"""Writes eq_reference.csv: equaliser band responses in dB at 31 frequencies,
computed without the equaliser's own formulas.

Every cookbook section is the bilinear transform, prewarped at its design
frequency fc, of an analogue prototype H(s). On the unit circle that transform
maps the frequency f to s = j*tan(pi*f/fs)/tan(pi*fc/fs), so the digital
response is the prototype evaluated there: no biquad coefficients are formed.
The Butterworth cuts use the closed form |H|^2 = 1 / (1 + W^(-2n)) (low cut)
or 1 / (1 + W^(2n)) (high cut) with W = tan(pi*f/fs)/tan(pi*fc/fs).

Run: python3 make_eq_reference.py > eq_reference.csv
"""
import cmath
import math
import sys

FS = 48000.0


def design_freq(f):
    return 10.0 if f < 10.0 else min(f, 0.49 * FS)


def warped(f, fc):
    return math.tan(math.pi * f / FS) / math.tan(math.pi * design_freq(fc) / FS)


def prototype(shape, s, gain_db, q):
    q = max(q, 0.025)
    a = 10.0 ** (gain_db / 40.0)
    ra = math.sqrt(a)
    if shape == "Bell":
        return (s * s + s * (a / q) + 1) / (s * s + s / (a * q) + 1)
    if shape == "Notch":
        return (s * s + 1) / (s * s + s / q + 1)
    if shape == "BandPass":
        return (s / q) / (s * s + s / q + 1)
    if shape == "LowCut":
        return (s * s) / (s * s + s / q + 1)
    if shape == "HighCut":
        return 1 / (s * s + s / q + 1)
    if shape == "LowShelf":
        return a * (s * s + (ra / q) * s + a) / (a * s * s + (ra / q) * s + 1)
    if shape == "HighShelf":
        return a * (a * s * s + (ra / q) * s + 1) / (s * s + (ra / q) * s + a)
    return 1.0


def db(m):
    return -180.0 if m <= 1e-9 else 20.0 * math.log10(m)


def band_db(shape, fc, gain, q, slope, f):
    w = warped(f, fc)
    s = complex(0.0, w)
    if shape in ("LowCut", "HighCut") and q == 0.7071 and slope != 12:
        order = slope // 6
        ratio = w if shape == "HighCut" else 1.0 / w
        return db(math.sqrt(1.0 / (1.0 + ratio ** (2 * order))))
    if shape == "TiltShelf":
        return db(abs(prototype("LowShelf", s, -gain / 2, 0.5)) *
                  abs(prototype("HighShelf", s, gain / 2, 0.5)))
    return db(abs(prototype(shape, s, gain, q)))


BANDS = [
    ("Bell", 1000, 6, 1, 12),
    ("Bell", 250, -9, 0.5, 12),
    ("Bell", 12000, 12, 4, 12),
    ("LowShelf", 200, 4, 0.7071, 12),
    ("HighShelf", 5000, -6, 0.7071, 12),
    ("Notch", 3000, 0, 2, 12),
    ("BandPass", 800, 0, 1.5, 12),
    ("TiltShelf", 1000, 6, 0.7071, 12),
    ("LowCut", 100, 0, 2.0, 12),
    ("HighCut", 6000, 0, 0.5, 12),
    ("Mystery", 1000, 6, 1, 12),
] + [("LowCut", 100, 0, 0.7071, n) for n in (6, 12, 18, 24, 36, 48)] \
  + [("HighCut", 8000, 0, 0.7071, n) for n in (6, 12, 18, 24, 36, 48)]

FREQS = [20.0 * 1000.0 ** (i / 30.0) for i in range(31)]  # 20 Hz .. 20 kHz

if len(sys.argv) != 1:
    print("usage: python3 tests/audio/data/make_eq_reference.py > tests/audio/data/eq_reference.csv", file=sys.stderr)
    sys.exit(2)
print("type,freq,gain,q,slope,at,db")
for shape, fc, gain, q, slope in BANDS:
    for f in FREQS:
        print(f"{shape},{fc},{gain},{q},{slope},{f:.10g},{band_db(shape, fc, gain, q, slope, f):.10f}")
