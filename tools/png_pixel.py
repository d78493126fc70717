#!/usr/bin/env python3
"""Reads pixels of a PNG file, for shell checks of the test harness's
pictures (--snapshot, saveOutput, snapshotWindow ...). Standard library only.

    tools/png_pixel.py FILE            prints the size: WIDTHxHEIGHT
    tools/png_pixel.py FILE X,Y ...    prints "R,G,B" per point, one per line
                                       (a point outside the picture: 0,0,0)

Handles 8-bit grey, grey+alpha, RGB, RGBA and palette pictures, not
interlaced. Exit code 2 when the file is not such a PNG.
"""
import struct
import sys
import zlib


def _unfilter(kind, line, prev, channels):
    """Undoes one row's filter in place (`prev` is the row above, already
    undone). A loop of its own per kind: the Python loop is what costs."""
    n = len(line)
    if kind == 0:
        return
    if kind == 2:
        for i in range(n):
            line[i] = (line[i] + prev[i]) & 255
        return
    if kind == 1:
        for i in range(channels, n):
            line[i] = (line[i] + line[i - channels]) & 255
        return
    if kind == 3:
        for i in range(min(channels, n)):
            line[i] = (line[i] + (prev[i] >> 1)) & 255
        for i in range(channels, n):
            line[i] = (line[i] + ((line[i - channels] + prev[i]) >> 1)) & 255
        return
    if kind == 4:
        for i in range(min(channels, n)):
            line[i] = (line[i] + prev[i]) & 255
        for i in range(channels, n):
            a, b, c = line[i - channels], prev[i], prev[i - channels]
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        return


def read_png(path, last_row=None, last_column=None):
    """Size and a pixel reader; rows below `last_row` and columns right of
    `last_column` are not decoded (a row's filter reads only the pixels left
    of and above each one)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, palette, header = 8, [], None, None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("no header")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError("unsupported PNG (depth %d, colour type %d, interlace %d)"
                         % (depth, colour, interlace))
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    columns = width if last_column is None else max(0, min(width, last_column + 1))
    used = columns * channels
    rows, prev, at = [], bytearray(used), 0
    wanted = height if last_row is None else max(0, min(height, last_row + 1))
    for _ in range(wanted):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + used])
        at += 1 + stride
        _unfilter(kind, line, prev, channels)
        rows.append(line)
        prev = line

    def pixel(x, y):
        if not (0 <= x < columns and 0 <= y < len(rows)):
            return (0, 0, 0)
        v = rows[y][x * channels:(x + 1) * channels]
        if colour == 3:
            return palette[v[0]] if palette and v[0] < len(palette) else (0, 0, 0)
        if colour in (0, 4):
            return (v[0], v[0], v[0])
        return tuple(v[:3])

    return width, height, pixel


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    points = []
    for point in argv[2:]:
        x, _, y = point.partition(",")
        try:
            points.append((int(x or 0), int(y or 0)))
        except ValueError:
            print("png_pixel: %s is not a point X,Y\n\n%s" % (point, __doc__.strip()), file=sys.stderr)
            return 2
    try:
        width, height, pixel = read_png(argv[1], max([y for _, y in points], default=-1),
                                        max([x for x, _ in points], default=-1))
    except (OSError, ValueError, zlib.error) as e:
        print("png_pixel: %s: %s" % (argv[1], e), file=sys.stderr)
        return 2
    if len(argv) == 2:
        print("%dx%d" % (width, height))
        return 0
    for x, y in points:
        print("%d,%d,%d" % pixel(x, y))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
