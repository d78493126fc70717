#!/usr/bin/env python3
"""Checks NDI inputs from outside, on the running application, against the
stand-in NDI runtime (build/standin/ndi/libndi.so.6 through
NDI_RUNTIME_DIR_V6; sources announced in BRV_STANDIN_DIR, a folder of this
check's own).

    python3 tests/outputs/netvideo/netvideo_outside.py build/brivane

1. With the runtime: ndi-standin-send --quadrants --tone 1000 sends red,
   green, blue and white quarters and a tone. The harness script adds
   "NDI|<its name>" and cuts to it: outputPixels at the four quarter
   centres must match the sent colours (within 8) and the input's
   channelMeters must rise above 0.05. NDISelectSourceByIndex with Value 99
   must answer the out-of-range error naming one source, and leave the
   input's source as it was; with Value 1 it selects the one source. With
   viscaOverNdi on, PTZMoveUp reaches a UDP socket on 127.0.0.1:52381 as
   VISCA over IP (8 header bytes, then 81 01 06 01 ... FF).
2. An output slot with NDI on ({"outputs":{"slots":[{"ndi":true}]}}) and
   red_program.brvp: ndi-standin-recv --list shows a name ending
   "(Brivane - Output 1)"; its first picture (--dump) cropped and scaled by
   ffmpeg (told the picture is BT.709, as the capture is) reads 255,0,0
   within 8.
3. Without a runtime (variables unset): an "NDI|Nowhere" input shows the
   loader's not-found text as its error; NDISelectSourceByIndex Value=0
   answers "NDI source index out of range (0 sources found)"; NDICommand on
   a Colour input answers "... needs an NDI input (...)".
4. The same for OMT against the stand-in OMT library (OMT_RUNTIME_DIR):
   omt-standin-send's quarters and tone through an "OMT|<address>" input
   (brv.omtSources() lists the address; OMTSelectSourceByIndex 99 answers
   the out-of-range error), an output slot with OMT on read back red by
   omt-standin-recv and ffmpeg, and without the library the input's error
   is the OMT not-found text and OMTSelectSourceByIndex finds 0 sources.
5. Syphon through the in-process loopback platform (BRV_SYPHON_LOOPBACK=1)
   in the OMT run: the program (the quarters) goes out on output slot 1 as
   a Syphon server "Output 1" of the app Brivane, a Syphon input of it
   shows the quarters the right way up (viewPixels), and syphonOutputs
   lists the one output with a client and a measured rate (printed; the
   rate itself is the machine's, not asserted). Without loopback (the no-runtime
   run, whose settings ask for no Syphon output) both lists are empty.

Every process this check starts is stopped by its process id."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
from outside_kit import check, free_port, own_ports, program_argument  # noqa: E402

NOT_FOUND = "NDI Runtime not found. Install NDI Tools / NDI Runtime from ndi.video."
OMT_NOT_FOUND = "OMT library (libomt.so) not found"

WITH_RUNTIME = r"""
var r = {};
var name = %(NAME)s;
r.add = brv.exec("AddInput", "", "NDI|" + name);
var ndi = JSON.parse(brv.state()).inputs.filter(function (i) { return i.type == "NDI"; })[0];
r.key = ndi ? ndi.key : "";
r.active = brv.exec("ActiveInput", r.key);
var points = "480,270;1440,270;480,810;1440,810";
var want = [[255, 0, 0], [0, 255, 0], [0, 0, 255], [255, 255, 255]];
function near(text) {
  var got = text.split(";");
  if (got.length != 4) return false;
  for (var i = 0; i < 4; ++i) {
    var c = got[i].split(",").map(Number);
    for (var k = 0; k < 3; ++k) if (Math.abs(c[k] - want[i][k]) > 8) return false;
  }
  return true;
}
var end = Date.now() + 60000;
do { brv.sleep(200); r.pixels = brv.outputPixels(points); } while (!near(r.pixels) && Date.now() < end);
r.near = near(r.pixels);
end = Date.now() + 30000;
do { brv.sleep(200); r.meters = brv.channelMeters(r.key, 2); }
while (Number(r.meters.split(",")[0]) <= 0.05 && Date.now() < end);
r.outOfRange = brv.exec("NDISelectSourceByIndex", r.key, "99");
r.labelAfterError = JSON.parse(brv.state()).inputs.filter(function (i) { return i.key == r.key; })[0].source.deviceLabel;
r.select = brv.exec("NDISelectSourceByIndex", r.key, "1");
r.labelAfterSelect = JSON.parse(brv.state()).inputs.filter(function (i) { return i.key == r.key; })[0].source.deviceLabel;
r.ptz = brv.exec("PTZMoveUp", r.key, "0.5");
JSON.stringify(r);
"""

OMT_WITH_LIBRARY = r"""
var r = {};
var name = %(NAME)s;
var end = Date.now() + 30000;
do { brv.sleep(200); r.sources = JSON.parse(brv.omtSources()); } while (r.sources.length == 0 && Date.now() < end);
r.add = brv.exec("AddInput", "", "OMT|" + name);
var omt = JSON.parse(brv.state()).inputs.filter(function (i) { return i.type == "OMT"; })[0];
r.key = omt ? omt.key : "";
r.active = brv.exec("ActiveInput", r.key);
var points = "480,270;1440,270;480,810;1440,810";
var want = [[255, 0, 0], [0, 255, 0], [0, 0, 255], [255, 255, 255]];
function near(text) {
  var got = text.split(";");
  if (got.length != 4) return false;
  for (var i = 0; i < 4; ++i) {
    var c = got[i].split(",").map(Number);
    for (var k = 0; k < 3; ++k) if (Math.abs(c[k] - want[i][k]) > 8) return false;
  }
  return true;
}
end = Date.now() + 60000;
do { brv.sleep(200); r.pixels = brv.outputPixels(points); } while (!near(r.pixels) && Date.now() < end);
r.near = near(r.pixels);
end = Date.now() + 30000;
do { brv.sleep(200); r.meters = brv.channelMeters(r.key, 2); }
while (Number(r.meters.split(",")[0]) <= 0.05 && Date.now() < end);
r.outOfRange = brv.exec("OMTSelectSourceByIndex", r.key, "99");
r.select = brv.exec("OMTSelectSourceByIndex", r.key, "1");
r.label = JSON.parse(brv.state()).inputs.filter(function (i) { return i.key == r.key; })[0].source.deviceLabel;
r.preview = brv.exec("OMTPreviewOn", r.key);
// Loopback Syphon: the program (the quarters) goes out as "Output 1" and
// comes back through a Syphon input.
end = Date.now() + 30000;
do { brv.sleep(200); r.servers = JSON.parse(brv.syphonServers()); } while (r.servers.length == 0 && Date.now() < end);
if (r.servers.length) {
  var before = JSON.parse(brv.state()).inputs.length;
  brv.addInput("Syphon", JSON.stringify({deviceId: r.servers[0].id, deviceLabel: r.servers[0].label}));
  var inputs = JSON.parse(brv.state()).inputs;
  r.syphonKey = inputs.length > before ? inputs[inputs.length - 1].key : "";
  end = Date.now() + 60000;
  do { brv.sleep(200); r.syphonPixels = brv.viewPixels(r.syphonKey, points); }
  while (!near(r.syphonPixels) && Date.now() < end);
  r.syphonNear = near(r.syphonPixels);
  r.fps = 0;
  end = Date.now() + 60000;
  do {
    brv.sleep(500);
    r.outputs = JSON.parse(brv.syphonOutputs());
    if (r.outputs.length == 1) r.fps = Math.max(r.fps, r.outputs[0].fps);
  } while (r.fps <= 0 && Date.now() < end);
}
JSON.stringify(r);
"""

# Keeps the application running until the check has read its NDI output.
UNTIL_DONE = r"""
var end = Date.now() + 150000;
while (!brv.fileExists(%(DONE)s) && Date.now() < end) brv.sleep(200);
JSON.stringify({done: brv.fileExists(%(DONE)s)});
"""

WITHOUT_RUNTIME = r"""
var r = {};
r.add = brv.exec("AddInput", "", "NDI|Nowhere");
var ndi = JSON.parse(brv.state()).inputs.filter(function (i) { return i.type == "NDI"; })[0];
r.key = ndi ? ndi.key : "";
var end = Date.now() + 30000;
function errorOf() {
  return JSON.parse(brv.state()).inputs.filter(function (i) { return i.key == r.key; })[0].error || "";
}
do { brv.sleep(200); r.error = errorOf(); } while (r.error == "" && Date.now() < end);
r.byIndex = brv.exec("NDISelectSourceByIndex", r.key, "0");
r.colour = brv.exec("AddInput", "", "Colour|#00FF00");
var colour = JSON.parse(brv.state()).inputs.filter(function (i) { return i.type == "Colour"; });
r.command = brv.exec("NDICommand", colour[colour.length - 1].key, "<x/>");
r.omtAdd = brv.exec("AddInput", "", "OMT|Nowhere");
var omt = JSON.parse(brv.state()).inputs.filter(function (i) { return i.type == "OMT"; })[0];
r.omtKey = omt ? omt.key : "";
end = Date.now() + 30000;
function omtError() {
  return JSON.parse(brv.state()).inputs.filter(function (i) { return i.key == r.omtKey; })[0].error || "";
}
do { brv.sleep(200); r.omtError = omtError(); } while (r.omtError == "" && Date.now() < end);
r.omtByIndex = brv.exec("OMTSelectSourceByIndex", r.omtKey, "1");
r.omtSources = brv.omtSources();
r.syphonServers = brv.syphonServers();
r.syphonOutputs = brv.syphonOutputs();
JSON.stringify(r);
"""


def run_app(binary, folder, script_text, env, settings=None, preset=None, during=None):
    data = os.path.join(folder, "data")
    os.makedirs(data, exist_ok=True)
    settings = dict(settings or {})
    settings["web"] = {"tcpPort": free_port(), "port": free_port()}
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(own_ports(settings), f)
    script = os.path.join(folder, "check.js")
    with open(script, "w") as f:
        f.write(script_text)
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data] + \
        ([preset] if preset else []) + ["--eval", script, "--eval-wait", "500", "--snapshot", os.path.join(folder, "s.png"),
           "--quit-after-snapshot"]
    app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True)
    try:
        if during:
            during()
        out, _ = app.communicate(timeout=240)
    finally:
        if app.poll() is None:
            app.terminate()  # by its process id
            app.wait(10)
    for line in out.splitlines():
        if line.startswith("[eval] "):
            return json.loads(line[len("[eval] "):])
    raise SystemExit("no result from the script:\n" + out)


def bind_visca_port(wait_s=180):
    """The UDP socket on 127.0.0.1:52381, the port VISCA over IP speaks on
    (the application sends to it, so the check cannot choose another). A
    second run of this check beside this one (another make test on the same
    machine) holds it for the seconds its own datagram takes: wait until it
    is free, and say so if it never is."""
    deadline = time.monotonic() + wait_s
    while True:
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            sock.bind(("127.0.0.1", 52381))
            return sock
        except OSError as e:
            sock.close()
            if time.monotonic() > deadline:
                raise SystemExit("127.0.0.1:52381 stayed taken for %d s (%s): another program holds the VISCA port"
                                 % (wait_s, e))
            time.sleep(0.2)


def main():
    binary = program_argument()
    build = os.path.dirname(binary)
    good = True
    base = dict(os.environ, QT_QPA_PLATFORM="xcb")
    for var in ("NDI_RUNTIME_DIR_V6", "NDI_RUNTIME_DIR_V5", "OMT_RUNTIME_DIR"):
        base.pop(var, None)
    with tempfile.TemporaryDirectory() as T:
        announcements = os.path.join(T, "sources")
        os.makedirs(announcements)
        env = dict(base, NDI_RUNTIME_DIR_V6=os.path.join(build, "standin", "ndi"),
                   OMT_RUNTIME_DIR=os.path.join(build, "standin", "omt"), BRV_STANDIN_DIR=announcements)
        sender = subprocess.Popen([os.path.join(build, "standin", "ndi-standin-send"), "--name", "Quads",
                                   "--quadrants", "--tone", "1000"], env=env, stdout=subprocess.PIPE, text=True)
        try:
            name = sender.stdout.readline().strip()
            good &= check("ndi-standin-send announces itself", name.endswith(" (Quads)"), name)
            listed = subprocess.run([os.path.join(build, "standin", "ndi-standin-recv"), "--list"], env=env,
                                    capture_output=True, text=True, timeout=30).stdout.split("\n")
            good &= check("ndi-standin-recv --list", name in listed, listed)
            visca = bind_visca_port()
            r = run_app(binary, os.path.join(T, "one"), WITH_RUNTIME % {"NAME": json.dumps(name)}, env,
                        settings={"options": {"viscaOverNdi": True}})
            visca.settimeout(10)
            try:
                datagram = visca.recv(1024)
            except socket.timeout:
                datagram = b""
            visca.close()
        finally:
            sender.terminate()  # by its process id
            sender.wait(10)
        good &= check("AddInput NDI|<name>", r["add"] == "" and r["key"] != "", r)
        good &= check("the four quarters on program", r["near"], r["pixels"])
        good &= check("channelMeters of the NDI input above 0.05",
                      float(r["meters"].split(",")[0]) > 0.05, r["meters"])
        good &= check("NDISelectSourceByIndex 99",
                      r["outOfRange"] == "NDI source index out of range (1 sources found)", r["outOfRange"])
        good &= check("the source is unchanged after the error", r["labelAfterError"] == name,
                      r["labelAfterError"])
        payload = datagram[8:]
        good &= check("PTZMoveUp over VISCA to 127.0.0.1:52381", r["ptz"] == "" and payload[:4] == b"\x81\x01\x06\x01"
                      and payload[-1:] == b"\xff", datagram.hex(" "))
        good &= check("NDISelectSourceByIndex 1", r["select"] == "" and r["labelAfterSelect"] == name, r)

        # OMT input: the same quarters and tone through the stand-in OMT library.
        sender = subprocess.Popen([os.path.join(build, "standin", "omt-standin-send"), "--name", "OQuads",
                                   "--quadrants", "--tone", "1000"], env=env, stdout=subprocess.PIPE, text=True)
        try:
            address = sender.stdout.readline().strip()
            good &= check("omt-standin-send announces itself", address.endswith(" (OQuads)"), address)
            listed = subprocess.run([os.path.join(build, "standin", "omt-standin-recv"), "--list"], env=env,
                                    capture_output=True, text=True, timeout=30).stdout.split("\n")
            good &= check("omt-standin-recv --list", address in listed, listed)
            r = run_app(binary, os.path.join(T, "omt"), OMT_WITH_LIBRARY % {"NAME": json.dumps(address)},
                        dict(env, BRV_SYPHON_LOOPBACK="1"), settings={"outputs": {"slots": [{"syphon": True}]}})
        finally:
            sender.terminate()  # by its process id
            sender.wait(10)
        good &= check("brv.omtSources() lists the sender", r["sources"] == [address], r["sources"])
        good &= check("AddInput OMT|<address>", r["add"] == "" and r["key"] != "", r)
        good &= check("OMT: the four quarters on program", r["near"], r["pixels"])
        good &= check("OMT: channelMeters above 0.05", float(r["meters"].split(",")[0]) > 0.05, r["meters"])
        good &= check("OMTSelectSourceByIndex 99",
                      r["outOfRange"] == "OMT source index out of range (1 sources found)", r["outOfRange"])
        good &= check("OMTSelectSourceByIndex 1 and OMTPreviewOn",
                      r["select"] == "" and r["label"] == address and r["preview"] == "", r)

        good &= check("Syphon loopback: the output is listed as a Brivane server",
                      len(r.get("servers", [])) == 1 and r["servers"][0]["app"] == "Brivane"
                      and r["servers"][0]["name"] == "Output 1", r.get("servers"))
        good &= check("Syphon loopback: the input shows the quarters the right way up", r.get("syphonNear"),
                      r.get("syphonPixels"))
        # The rate depends on the machine's load: it is printed, and only
        # required to be measured.
        good &= check("Syphon loopback: brv.syphonOutputs() lists one output publishing frames",
                      len(r.get("outputs", [])) == 1 and r["outputs"][0]["frames"] > 0 and r["fps"] > 0
                      and r["outputs"][0]["clients"], (r.get("outputs"), r.get("fps")))

        # 2. An output slot with NDI on: the program (red) as an NDI source.
        seen = {}
        done = os.path.join(T, "done")
        dump = os.path.join(T, "f.uyvy")

        def read_output():
            recv = os.path.join(build, "standin", "ndi-standin-recv")
            names = []
            end = time.time() + 90
            while time.time() < end and not [n for n in names if n.endswith("(Brivane - Output 1)")]:
                names = subprocess.run([recv, "--list", "--wait", "2"], env=env, capture_output=True,
                                       text=True, timeout=30).stdout.splitlines()
            seen["names"] = names
            ours = [n for n in names if n.endswith("(Brivane - Output 1)")]
            if ours:
                seen["dump"] = subprocess.run([recv, "--source", ours[0], "--dump", dump, "--wait", "60"], env=env,
                                              capture_output=True, text=True, timeout=90).stdout.strip()
            orecv = os.path.join(build, "standin", "omt-standin-recv")
            names = []
            end = time.time() + 90
            while time.time() < end and not [n for n in names if n.endswith("(Brivane - Output 1)")]:
                names = subprocess.run([orecv, "--list", "--wait", "2"], env=env, capture_output=True,
                                       text=True, timeout=30).stdout.splitlines()
            seen["omtNames"] = names
            ours = [n for n in names if n.endswith("(Brivane - Output 1)")]
            if ours:
                seen["omtDump"] = subprocess.run([orecv, "--source", ours[0], "--dump", omt_dump, "--wait", "60"],
                                                 env=env, capture_output=True, text=True, timeout=90).stdout.strip()
            open(done, "w").close()

        omt_dump = os.path.join(T, "o.uyvy")
        run_app(binary, os.path.join(T, "three"), UNTIL_DONE % {"DONE": json.dumps(done)}, env,
                settings={"outputs": {"slots": [{"ndi": True, "omt": True}]}},
                preset=os.path.join(HERE, "..", "data", "red_program.brvp"), during=read_output)
        good &= check("ndi-standin-recv --list shows (Brivane - Output 1)",
                      any(n.endswith("(Brivane - Output 1)") for n in seen.get("names", [])), seen.get("names"))
        good &= check("the output's first picture", seen.get("dump", "").endswith(" UYVY"), seen.get("dump"))
        if seen.get("dump", "").endswith(" UYVY"):
            size = seen["dump"].split()[0]
            rgb = subprocess.run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "uyvy422", "-s", size,
                                  "-i", dump, "-vf", "crop=2:2,scale=1:1:in_color_matrix=bt709", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                  "-"], capture_output=True).stdout
            good &= check("the NDI output reads red (ffmpeg, centre)", len(rgb) == 3 and all(
                abs(a - b) <= 8 for a, b in zip(rgb, (255, 0, 0))), tuple(rgb))

        good &= check("omt-standin-recv --list shows (Brivane - Output 1)",
                      any(n.endswith("(Brivane - Output 1)") for n in seen.get("omtNames", [])), seen.get("omtNames"))
        good &= check("the OMT output's first picture", seen.get("omtDump", "").endswith(" UYVY 0"),
                      seen.get("omtDump"))
        if seen.get("omtDump", "").endswith(" UYVY 0"):
            size = seen["omtDump"].split()[0]
            rgb = subprocess.run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "uyvy422", "-s", size,
                                  "-i", omt_dump, "-vf", "crop=2:2,scale=1:1:in_color_matrix=bt709", "-f", "rawvideo",
                                  "-pix_fmt", "rgb24", "-"], capture_output=True).stdout
            good &= check("the OMT output reads red (ffmpeg, centre)", len(rgb) == 3 and all(
                abs(a - b) <= 8 for a, b in zip(rgb, (255, 0, 0))), tuple(rgb))

        r = run_app(binary, os.path.join(T, "two"), WITHOUT_RUNTIME, dict(base, BRV_STANDIN_DIR=announcements))
        good &= check("no runtime: the input's error", r["error"] == NOT_FOUND, r["error"])
        good &= check("no runtime: NDISelectSourceByIndex 0",
                      r["byIndex"] == "NDI source index out of range (0 sources found)", r["byIndex"])
        good &= check("NDICommand on a Colour input", r["command"] ==
                      "NDICommand needs an NDI input (Input parameter or the Preview input)", r["command"])
        good &= check("no OMT library: the input's error", r["omtError"] == OMT_NOT_FOUND, r["omtError"])
        good &= check("no OMT library: OMTSelectSourceByIndex 1",
                      r["omtByIndex"] == "OMT source index out of range (0 sources found)", r["omtByIndex"])
        good &= check("no OMT library: brv.omtSources() empty", r["omtSources"] == "[]", r["omtSources"])
        good &= check("Syphon on Linux: no servers, no outputs", r["syphonServers"] == "[]" and
                      r["syphonOutputs"] == "[]", (r["syphonServers"], r["syphonOutputs"]))
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
