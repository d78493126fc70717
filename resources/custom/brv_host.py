"""Runs one Custom input's script for Brivane.

Brivane starts this file with "python3 -u brv_host.py" and talks to it with
one JSON object per line on standard input and output. Pictures and sound
lie in a memory-mapped file that "config" names. Whatever the script prints
goes to standard error, which Brivane shows in the input's log, so a print
can never be taken for a protocol line.

A script imports the module "brv", declares its controls and inputs, and
defines process(f):

    import brv
    brv.video_in("in", "Input")
    amount = brv.slider("amount", 0, 1, default=1.0)

    def process(f):
        img = f.video["in"]          # height x width x 4 uint8 (RGBA), or None
        f.out[:] = 255 - img         # the picture to show, same shape
        return f.out

process returns the picture: f.out (written in place), another array of
the same height and width with 3 or 4 channels, a Pillow image, or None
for no new picture. f.ctl["name"] is a control's value, f.events the
buttons pressed since the last frame, f.audio["name"] a port's sound
(samples x 2 float32), f.aout the sound to play (touching it turns sound
on), f.set(name, value) changes a control, f.premul = True says the
picture's colours are premultiplied by alpha.
"""
import json
import mmap
import os
import sys
import time
import traceback
import types

# Protocol lines go to a private copy of standard output; descriptor 1 and
# sys.stdout then lead to standard error.
_proto = os.fdopen(os.dup(1), "w", encoding="utf-8", buffering=1)
os.dup2(2, 1)
sys.stdout = sys.stderr


def send(message):
    _proto.write(json.dumps(message, ensure_ascii=False, separators=(",", ":")) + "\n")
    _proto.flush()


try:
    import numpy as np
except Exception as error:  # noqa: BLE001 - any failure means no numpy
    send({"t": "fatal", "err": "numpy is missing: %s" % error, "code": "numpy"})
    sys.exit(1)


class Declarations:
    def __init__(self):
        self.controls = []
        self.ports = []


_decl = Declarations()


def _control(kind, name, label=None, group="", default=None, **extra):
    entry = {"name": str(name), "type": kind, "label": label or str(name), "group": group}
    if default is not None:
        entry["default"] = default
    entry.update(extra)
    _decl.controls.append(entry)
    return str(name)


def _make_module():
    m = types.ModuleType("brv")

    def ranged(kind):
        def declare(name, min=0.0, max=1.0, default=None, step=0.0, label=None, group=""):
            return _control(kind, name, label, group, default, min=min, max=max, step=step)
        return declare

    m.knob = ranged("knob")
    m.slider = ranged("slider")

    def number(name, min=-1e9, max=1e9, default=None, step=1, label=None, group=""):
        return _control("number", name, label, group, default, min=min, max=max, step=step)

    m.number = number
    m.toggle = lambda name, default=False, label=None, group="": _control("toggle", name, label, group, default)
    m.button = lambda name, label=None, group="": _control("button", name, label, group, False)
    m.text = lambda name, default="", label=None, group="": _control("text", name, label, group, default)
    m.choice = lambda name, options, default=None, label=None, group="": _control(
        "choice", name, label, group, default, options=list(options))
    m.color = lambda name, default="#FFFFFF", label=None, group="": _control("color", name, label, group, default)
    m.xy = lambda name, default=(0.5, 0.5), label=None, group="": _control("xy", name, label, group, list(default))

    def port(kind):
        def declare(name, label=None):
            _decl.ports.append({"name": str(name), "kind": kind, "label": label or str(name)})
            return str(name)
        return declare

    m.video_in = port("video")
    m.audio_in = port("audio")
    return m


class Frame:
    def __init__(self, host, message, samples):
        self.n = message.get("n", 0)
        self.time = message.get("time", 0.0)
        self.live = bool(message.get("live", False))
        self.preview = bool(message.get("preview", False))
        self.events = [e for e in message.get("events", []) if isinstance(e, str)]
        self.ctl = host.values
        self.samples = samples
        flags = message.get("video", {})
        self.video = {name: (view if flags.get(name) else None) for name, view in host.video.items()}
        self.audio = {name: view[:samples] for name, view in host.audio.items()}
        self.out = host.out
        self.width = host.width
        self.height = host.height
        self.premul = False
        self.changes = {}
        self._aout = host.aout
        self.audio_used = False

    @property
    def aout(self):
        self.audio_used = True
        return self._aout[:self.samples]

    def set(self, name, value):
        self.changes[str(name)] = value


class Host:
    def __init__(self):
        self.script = None
        self.values = {}
        self.map = None
        self.video = {}
        self.audio = {}
        self.out = None
        self.aout = None
        self.width = self.height = 0
        self.sound = False
        self.folder = None

    def load(self, message):
        global _decl
        _decl = Declarations()
        self.script = None
        path = message.get("script")
        if not isinstance(path, str):
            return {"t": "ready", "ports": [], "controls": [], "err": "No script given"}
        sys.modules["brv"] = _make_module()
        namespace = {"__name__": "__brv_script__", "__file__": path}
        try:
            with open(path, "r", encoding="utf-8") as f:
                code = compile(f.read(), path, "exec")
            self.use_folder(os.path.dirname(os.path.abspath(path)))
            exec(code, namespace)
            if not callable(namespace.get("process")):
                raise RuntimeError("the script defines no process(f)")
        except Exception:  # noqa: BLE001 - the script's own failure is reported
            return {"t": "ready", "ports": _decl.ports, "controls": _decl.controls,
                    "err": short_trace()}
        self.script = namespace
        return {"t": "ready", "ports": _decl.ports, "controls": _decl.controls}

    def use_folder(self, folder):
        # The script's own folder comes after the standard library and the
        # installed packages, so a file beside it named like a standard
        # module (copy.py, json.py) cannot replace that module for Pillow,
        # numpy or the host. It stays on the path while the script is
        # loaded, for imports its process() makes later.
        if self.folder is not None and self.folder in sys.path:
            sys.path.remove(self.folder)
        self.folder = None
        if folder not in sys.path:
            sys.path.append(folder)
            self.folder = folder

    def config(self, message):
        self.close()
        try:
            w, h, size = int(message["w"]), int(message["h"]), int(message["size"])
            fd = os.open(message["shm"], os.O_RDWR | getattr(os, "O_NOFOLLOW", 0))
            try:
                if os.fstat(fd).st_size < size:
                    raise RuntimeError("the frame file is smaller than announced")
                self.map = mmap.mmap(fd, size)
            finally:
                os.close(fd)
            amax = int(message.get("amax", 48000))
            picture = w * h * 4

            def pic(off):
                if off < 0 or off + picture > size:
                    raise RuntimeError("a picture region lies outside the frame file")
                return np.ndarray((h, w, 4), np.uint8, buffer=self.map, offset=off)

            def snd(off):
                if off < 0 or off + amax * 8 > size:
                    raise RuntimeError("a sound region lies outside the frame file")
                return np.ndarray((amax, 2), np.float32, buffer=self.map, offset=off)

            self.video = {p["name"]: pic(int(p["off"])) for p in message.get("video", [])}
            self.audio = {p["name"]: snd(int(p["off"])) for p in message.get("audio", [])}
            self.out = pic(int(message["out"]))
            self.aout = snd(int(message["aout"]))
            self.width, self.height = w, h
            values = message.get("values")
            self.values = dict(values) if isinstance(values, dict) else {}
        except Exception as error:  # noqa: BLE001
            self.close()
            return {"t": "configured", "err": "Cannot use the frame file: %s" % error}
        return {"t": "configured"}

    def close(self):
        self.video, self.audio, self.out, self.aout = {}, {}, None, None
        if self.map is not None:
            try:
                self.map.close()
            except BufferError:
                pass  # a view the script kept; the map goes with it
            self.map = None

    def frame(self, message):
        if self.script is None or self.out is None:
            return {"t": "done", "err": "The script is not ready"}
        values = message.get("values")
        if isinstance(values, dict):
            self.values.clear()
            self.values.update(values)
        samples = max(0, min(int(message.get("samples", 0)), len(self.aout)))
        f = Frame(self, message, samples)
        started = time.perf_counter()
        try:
            result = self.script["process"](f)
            video = self.place(result)
        except Exception:  # noqa: BLE001
            return {"t": "done", "err": short_trace(),
                    "ms": (time.perf_counter() - started) * 1000.0}
        if f.audio_used:
            self.sound = True
        elif self.sound:
            self.aout[:samples] = 0
        answer = {"t": "done", "video": 1 if video else 0, "premul": 1 if f.premul else 0,
                  "audio": 1 if self.sound else 0,
                  "ms": (time.perf_counter() - started) * 1000.0}
        if f.changes:
            answer["set"] = f.changes
        return answer

    def place(self, result):
        if result is None:
            return False
        if result is self.out:
            return True
        if hasattr(result, "convert") and hasattr(result, "size"):  # a Pillow image
            result = np.asarray(result.convert("RGBA"))
        result = np.asarray(result)
        if result.ndim != 3 or result.shape[0] != self.height or result.shape[1] != self.width:
            raise RuntimeError("process returned a picture of %s, not %dx%d"
                               % ("x".join(map(str, result.shape)), self.width, self.height))
        if result.shape[2] == 4:
            self.out[:] = result
        elif result.shape[2] == 3:
            self.out[..., :3] = result
            self.out[..., 3] = 255
        else:
            raise RuntimeError("process returned a picture with %d channels" % result.shape[2])
        return True


def short_trace():
    lines = traceback.format_exc().strip().splitlines()
    return "\n".join(lines[-6:])


def main():
    send({"t": "hello", "python": "%d.%d.%d" % sys.version_info[:3], "numpy": np.__version__})
    host = Host()
    for line in sys.stdin:
        try:
            message = json.loads(line)
        except ValueError:
            continue
        if not isinstance(message, dict):
            continue
        kind = message.get("t")
        if kind == "quit":
            break
        if kind == "load":
            send(host.load(message))
        elif kind == "config":
            send(host.config(message))
        elif kind == "frame":
            send(host.frame(message))
    host.close()


if __name__ == "__main__":
    main()
