#!/usr/bin/python3
"""A window manager for the low-screen checks that answers each window's
first resizes with the size the window had, as a window manager still
placing a window may answer one asked for before it was done: it maps every
window asked for and tells it its place and size (a synthetic
ConfigureNotify, as a window manager does once it has taken a window in),
answers the first REFUSALS requests of each window that would change its
size with the window's place and size as they stand (leaving it so), and
grants every other request. It draws no frame and reparents nothing.

    tests/ui/old_size_wm.py DISPLAY [REFUSALS]

It speaks the X protocol itself over the display's local socket (no X
library for Python is installed) and ends when the X server goes."""
import socket
import struct
import sys

SUBSTRUCTURE_NOTIFY = 1 << 19
SUBSTRUCTURE_REDIRECT = 1 << 20
STRUCTURE_NOTIFY = 1 << 17

CREATE_NOTIFY, DESTROY_NOTIFY, MAP_REQUEST, CONFIGURE_NOTIFY, CONFIGURE_REQUEST = 16, 17, 20, 22, 23
# ConfigureWindow's value bits: x, y, width, height, border width.
CW_X, CW_Y, CW_WIDTH, CW_HEIGHT, CW_BORDER = 1, 2, 4, 8, 16


def receive(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def connect(display):
    """The connection to `display` (":N") and its root window."""
    number = display.lstrip(":").split(".")[0]
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect("/tmp/.X11-unix/X%s" % number)
    # Little-endian, protocol 11.0, no authorisation (the checks' X servers
    # listen on their local socket only).
    sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
    status, _, _, _, words = struct.unpack("<BBHHH", receive(sock, 8))
    setup = receive(sock, words * 4)
    if status != 1:
        raise SystemExit("the X server refused the connection")
    vendor, = struct.unpack_from("<H", setup, 16)
    formats = setup[21]
    root, = struct.unpack_from("<I", setup, 32 + (vendor + 3) // 4 * 4 + 8 * formats)
    return sock, root


def configure_notify(window, x, y, width, height, border):
    """SendEvent of a ConfigureNotify telling `window` its place and size."""
    event = struct.pack("<BxHIIIhhHHHBx", CONFIGURE_NOTIFY, 0, window, window, 0, x, y, width, height,
                        border, 0).ljust(32, b"\0")
    return struct.pack("<BBHII", 25, 0, 11, window, STRUCTURE_NOTIFY) + event


def configure_window(window, mask, values):
    return struct.pack("<BxHIHxx", 12, 3 + len(values), window, mask) + b"".join(
        struct.pack("<i", v) for v in values)


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and not sys.argv[2].isdigit()):
        print("usage: tests/ui/old_size_wm.py DISPLAY [REFUSALS]", file=sys.stderr)
        return 2
    refusals = int(sys.argv[2]) if len(sys.argv) == 3 else 4
    sock, root = connect(sys.argv[1])
    # ChangeWindowAttributes of the root: its children's map and configure
    # requests come here, and their creation and changes are told.
    sock.sendall(struct.pack("<BxHIII", 2, 4, root, 0x800, SUBSTRUCTURE_REDIRECT | SUBSTRUCTURE_NOTIFY))
    places = {}  # window -> [x, y, width, height, border]
    refused = {}
    try:
        while True:
            event = receive(sock, 32)
            kind = event[0] & 0x7F
            if kind == 1:  # a reply (none is asked for): skip its extra words
                receive(sock, struct.unpack_from("<I", event, 4)[0] * 4)
            elif kind == CREATE_NOTIFY:
                window, x, y, width, height, border = struct.unpack_from("<IhhHHH", event, 8)
                places[window] = [x, y, width, height, border]
            elif kind == CONFIGURE_NOTIFY:
                parent, window, _, x, y, width, height, border = struct.unpack_from("<IIIhhHHH", event, 4)
                if parent == root:
                    places[window] = [x, y, width, height, border]
            elif kind == DESTROY_NOTIFY:
                window, = struct.unpack_from("<I", event, 8)
                places.pop(window, None)
                refused.pop(window, None)
            elif kind == MAP_REQUEST:
                window, = struct.unpack_from("<I", event, 8)
                place = places.get(window)
                sock.sendall(struct.pack("<BxHI", 8, 2, window))
                if place:
                    sock.sendall(configure_notify(window, *place))
            elif kind == CONFIGURE_REQUEST:
                window, _, x, y, width, height, border, mask = struct.unpack_from("<IIhhHHHH", event, 8)
                place = places.get(window)
                resizes = place and ((mask & CW_WIDTH and width != place[2]) or
                                     (mask & CW_HEIGHT and height != place[3]))
                if resizes and refused.get(window, 0) < refusals:
                    refused[window] = refused.get(window, 0) + 1
                    sock.sendall(configure_notify(window, *place))
                    continue
                fields = [(CW_X, x), (CW_Y, y), (CW_WIDTH, width), (CW_HEIGHT, height), (CW_BORDER, border)]
                granted = [(bit, value) for bit, value in fields if mask & bit]
                sock.sendall(configure_window(window, sum(bit for bit, _ in granted),
                                              [value for _, value in granted]))
    except (EOFError, ConnectionError):
        return 0


if __name__ == "__main__":
    sys.exit(main())
