#!/usr/bin/python3
"""A loopback stand-in of an MTS Link meeting: its REST API and its media
server, over HTTPS with a test CA, on 127.0.0.1.

Usage: mtslink_standin.py <dir>
Prints "port <n>", then one line per event ("http <method> <path> <body>",
"pin ...", "video11 ...", "audio0 ...", "player ...", "close ...").
Commands on stdin, one per line: "set <name> <value>" changes the scenario
(see SCENARIO), "peers <json>" replaces the participant list.

The REST chain: GET /api/event/<event> (sessions), POST .../guestlogin,
GET .../join-token, GET /api/eventsession/<sid>/configuration, POST, PUT
and DELETE of conference places, GET .../conferences and
.../screensharings. The media server: POST /rtc/room/<sid>/join answers the
offer with "s=<peer id>", loopback UDP candidates and one TCP candidate;
ICE pairs on the client's peer-reflexive checks. The meeting's sound (a
440 Hz tone) goes out on mid "1", the pinned cameras on the receive slots
(mids 3 to 10), and the data channel carries "switchers" naming each slot's
stream. POST /rtc/peer/<peer>/pin, /close, and
/rtc/room/<sid>/stream/<key>/player (a player per screen share; keys with
"404" are refused).
"""
import asyncio
import fractions
import json
import math
import os
import ssl
import sys
import threading
import time

# The arguments are judged before the WebRTC modules load, which takes
# seconds on a busy machine.
if len(sys.argv) != 2:
    print("usage: tests/standin/mtslink/mtslink_standin.py <dir>", file=sys.stderr)
    sys.exit(2)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "meetings", "media"))
from ws_tls_server import make_certs  # noqa: E402

import aioice.ice  # noqa: E402
from aiohttp import web  # noqa: E402
from aiortc import RTCPeerConnection, RTCSessionDescription, MediaStreamTrack  # noqa: E402
from av import AudioFrame, VideoFrame  # noqa: E402
import numpy  # noqa: E402

# aioice leaves loopback out of its host candidates; here it is all there is.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"] if use_ipv4 else []
# The client offers no candidates: the first connectivity checks tell us its
# address (peer-reflexive). aioice fails at once with nothing to check, so
# it waits for those checks first.
_connect = aioice.ice.Connection.connect


async def _patient_connect(self):
    for _ in range(1000):
        if self._remote_candidates or self._early_checks:
            break
        await asyncio.sleep(0.02)
    await _connect(self)


aioice.ice.Connection.connect = _patient_connect

D = sys.argv[1]
SCENARIO = {
    "event": "ok",        # ok | 404 | nosession | badid
    "guest": "ok",        # ok | 404 | 500 | moderated | noid
    "token": "ok",        # ok | none | errstatus
    "conference": "ok",   # ok | none
    "poll": "ok",         # ok | 403 | wrongtype
    "join": "ok",         # ok | json
    "close": "ok",        # ok | silent
    "player": "ok",       # ok | refuse (every player 404)
}
GUEST = "g-77"
COLOURS = {"green": (0, 255, 0), "blue": (0, 0, 255), "red": (255, 0, 0)}
PEERS = {
    "conferences": [
        {"userId": 1, "user": {"nickname": "Green"}, "publicKey": "k-green", "typeMedia": "conference",
         "hasStream": True, "hasVideo": True, "hasAudio": True, "colour": "green"},
        {"user": {"id": "2", "nickname": "Blue"}, "publicKey": "k-blue", "hasVideo": True, "hasAudio": False,
         "colour": "blue"},
        {"userId": GUEST, "user": {"nickname": "Brivane"}, "publicKey": "k-self", "hasVideo": True},
        {"userId": 9, "user": {"nickname": "Gone"}, "publicKey": "k-gone", "isDeleted": True},
    ],
    "screensharings": [
        {"userId": "3", "user": {"nickname": "Presenter"}, "publicKey": "s-white", "typeMedia": "screensharing",
         "pattern": "quadrant"},
    ],
}
ROOM = {"pins": [], "seq": 0, "channels": [], "slots": [], "pcs": {}, "behind": False}


def say(*parts):
    print(*parts, flush=True)


class Picture(MediaStreamTrack):
    """Solid pictures of the colour `rgb`, or white with a black top-left
    quadrant; None sends black."""
    kind = "video"

    def __init__(self, rgb=None, pattern=None, size=(320, 240)):
        super().__init__()
        self.rgb, self.pattern, self.size, self.n = rgb, pattern, size, 0
        self.start = None

    async def recv(self):
        if self.start is None:
            self.start = time.time()
        self.n += 1
        wait = self.start + self.n / 30 - time.time()
        if wait > 0:
            await asyncio.sleep(wait)
        elif wait < -1 and not ROOM["behind"]:
            # More than a second behind its own clock: the machine is too
            # busy for this process to send its pictures in time.
            ROOM["behind"] = True
            say("behind", "%.1f" % -wait)
        w, h = self.size
        img = numpy.zeros((h, w, 3), numpy.uint8)
        if self.pattern == "quadrant":
            img[:, :] = (255, 255, 255)
            img[: h // 2, : w // 2] = (0, 0, 0)
        elif self.rgb:
            img[:, :] = self.rgb
        frame = VideoFrame.from_ndarray(img, format="rgb24")
        frame.pts, frame.time_base = self.n * 3000, fractions.Fraction(1, 90000)
        return frame


class Tone(MediaStreamTrack):
    kind = "audio"

    def __init__(self, hz=440):
        super().__init__()
        self.hz, self.n, self.start = hz, 0, None

    async def recv(self):
        if self.start is None:
            self.start = time.time()
        samples = 960
        wait = self.start + self.n / 48000 - time.time()
        if wait > 0:
            await asyncio.sleep(wait)
        t = (numpy.arange(samples) + self.n) / 48000
        mono = (numpy.sin(2 * math.pi * self.hz * t) * 8000).astype(numpy.int16)
        frame = AudioFrame.from_ndarray(numpy.repeat(mono, 2).reshape(1, -1), format="s16", layout="stereo")
        frame.sample_rate, frame.pts, frame.time_base = 48000, self.n, fractions.Fraction(1, 48000)
        self.n += samples
        return frame


def item_colour(key):
    for item in PEERS["conferences"]:
        if item.get("publicKey") == key:
            return COLOURS.get(item.get("colour"))
    return None


def send_switchers():
    msg = {"seq": ROOM["seq"], "mainSpeaker": ROOM["pins"][0] if ROOM["pins"] else "",
           "switchers": [{"name": k + "-alias-1", "video": True} for k in ROOM["pins"]]
           + [{"name": "", "video": False}] * (8 - len(ROOM["pins"]))}
    text = json.dumps(msg)
    for ch in ROOM["channels"]:
        if ch.readyState == "open":
            ch.send(text)


async def switcher_loop():
    while True:
        await asyncio.sleep(1.0)
        send_switchers()


def centre_rgb(frame):
    """The centre pixel of a decoded picture: BT.709 limited range from 720
    lines up, BT.601 below, as receivers read pictures that do not say."""
    h, w = frame.height, frame.width
    planes = frame.reformat(format="yuv420p").planes
    cw = w // 2
    y_plane = numpy.frombuffer(planes[0], numpy.uint8).reshape(-1, planes[0].line_size)
    y = int(y_plane[h // 2][w // 2])
    u_plane = numpy.frombuffer(planes[1], numpy.uint8).reshape(-1, planes[1].line_size)
    v_plane = numpy.frombuffer(planes[2], numpy.uint8).reshape(-1, planes[2].line_size)
    u, v = int(u_plane[h // 4][cw // 2]), int(v_plane[h // 4][cw // 2])
    c, d, e = y - 16, u - 128, v - 128
    if h >= 720:
        r, g, b = 1.164 * c + 1.793 * e, 1.164 * c - 0.213 * d - 0.533 * e, 1.164 * c + 2.112 * d
    else:
        r, g, b = 1.164 * c + 1.596 * e, 1.164 * c - 0.392 * d - 0.813 * e, 1.164 * c + 2.017 * d
    return [max(0, min(255, round(x))) for x in (r, g, b)]


async def consume_video(track):
    n = 0
    while True:
        try:
            frame = await track.recv()
        except Exception:
            return
        n += 1
        if n == 1 or n % 30 == 0:
            say("video11", frame.width, frame.height, *centre_rgb(frame), n)


async def consume_audio(track):
    samples = []
    while True:
        try:
            frame = await track.recv()
        except Exception:
            return
        arr = frame.to_ndarray()
        channels = len(frame.layout.channels)
        samples.extend(int(x) for x in arr[0][::channels])
        if len(samples) >= 48000:
            s = samples[-48000:]
            crossings = sum(1 for a, b in zip(s, s[1:]) if a < 0 <= b)
            peak = max(abs(x) for x in s)
            say("audio0", "hz", crossings, "peak", peak)
            samples = []


def answer_text(sdp, peer):
    lines = sdp.replace("\r\n", "\n").split("\n")
    out, added = [], False
    for line in lines:
        if line.startswith("s="):
            line = "s=" + peer
        out.append(line)
        if line.startswith("a=candidate:") and not added:
            out.append("a=candidate:9 1 TCP 1518280447 127.0.0.1 9 typ host tcptype passive")
            added = True
    return "\r\n".join(x for x in out if x) + "\r\n"


async def read_body(request):
    body = await request.read()
    say("http", request.method, request.path_qs, body.decode("utf-8", "replace")[:300].replace("\n", "\\n")
        .replace("\r", ""))
    return body


def j(data, status=200):
    return web.Response(status=status, text=json.dumps(data), content_type="application/json")


async def event(request):
    await read_body(request)
    mode = SCENARIO["event"]
    if mode == "404":
        return j({"error": {"message": "no event"}}, 404)
    if mode == "nosession":
        return j({"eventSessions": []})
    if mode == "badid":
        return j({"sessions": [{"id": SCENARIO.get("badsession", "../x")}]})
    return j({"eventSessions": [{"id": 1111}], "sessions": [{"id": 2222.0}]})


async def guestlogin(request):
    await read_body(request)
    mode = SCENARIO["guest"]
    if mode == "404":
        return j({"error": {"message": "gone"}}, 404)
    if mode == "500":
        return j({"error": {"message": "busy"}}, 500)
    if mode == "moderated":
        return j({"isAccepted": False})
    if mode == "noid":
        return j({"participation": {"user": "x"}})
    return j({"participation": {"user": {"id": GUEST}}})


async def join_token(request):
    await read_body(request)
    mode = SCENARIO["token"]
    if mode == "none":
        return j({"data": {"other": 1}})
    return j({"data": {"joinToken": "tok/en+1"}}, 500 if mode == "errstatus" else 200)


async def configuration(request):
    await read_body(request)
    return j({"rtcServer": "rtc.mts.brv.test"})


async def conferences(request):
    await read_body(request)
    if request.method == "POST":
        if SCENARIO["conference"] == "none":
            return j({"error": "full"}, 409)
        return j({"id": 555, "privateKey": "pk/1"})
    if request.method == "PUT":
        return j({"ok": True})
    mode = SCENARIO["poll"]
    if mode == "403":
        return j({"error": "ended"}, 403)
    if mode == "wrongtype":
        return j([{"userId": 5, "user": "Five", "hasVideo": "yes", "publicKey": 7, "isDeleted": "no"}])
    return j(PEERS["conferences"])


async def screensharings(request):
    await read_body(request)
    return j(PEERS["screensharings"])


async def delete_conference(request):
    await read_body(request)
    return j({})


async def make_pc(offer_sdp):
    pc = RTCPeerConnection()

    @pc.on("track")
    def on_track(track):
        asyncio.ensure_future(consume_video(track) if track.kind == "video" else consume_audio(track))

    await pc.setRemoteDescription(RTCSessionDescription(sdp=offer_sdp, type="offer"))
    return pc


async def room_join(request):
    body = await read_body(request)
    if SCENARIO["join"] == "json":
        return j({"error": "the room is closed to guests " + "x" * 300})
    pc = await make_pc(body.decode())
    slots = []
    for t in pc.getTransceivers():
        if t.mid == "1":
            t.sender.replaceTrack(Tone(440))
            t.direction = "sendonly"
        elif t.kind == "video" and t.mid in [str(i) for i in range(3, 11)]:
            track = Picture()
            t.sender.replaceTrack(track)
            t.direction = "sendonly"
            slots.append(track)
    ROOM["slots"] = slots

    @pc.on("datachannel")
    def on_channel(channel):
        say("channel", channel.label)
        ROOM["channels"].append(channel)

    @pc.on("connectionstatechange")
    def on_state():
        say("media", pc.connectionState)

    await pc.setLocalDescription(await pc.createAnswer())
    peer = "peer%d" % int(time.time() * 1000 % 100000)
    ROOM["pcs"][peer] = pc
    return web.Response(text=answer_text(pc.localDescription.sdp, peer), content_type="application/sdp")


async def peer_pin(request):
    body = await read_body(request)
    streams = json.loads(body).get("streams", [])
    ROOM["pins"] = [s for s in streams if s][:8]
    ROOM["seq"] += 1
    say("pin", request.match_info["peer"], json.dumps(streams))
    for i, track in enumerate(ROOM["slots"]):
        track.rgb = item_colour(ROOM["pins"][i]) if i < len(ROOM["pins"]) else None
    send_switchers()
    return j({"ok": True})


async def peer_close(request):
    await read_body(request)
    say("close", request.match_info["peer"])
    if SCENARIO["close"] == "silent":
        await asyncio.sleep(3600)
    pc = ROOM["pcs"].pop(request.match_info["peer"], None)
    if pc:
        await pc.close()
    return j({})


async def player(request):
    body = await read_body(request)
    key = request.match_info["key"]
    if "404" in key or SCENARIO["player"] == "refuse":
        return web.Response(status=404, text="no such stream " + key + " " + "y" * 200)
    pc = await make_pc(body.decode())
    for t in pc.getTransceivers():
        t.sender.replaceTrack(Picture(pattern="quadrant", size=(640, 360)))
        t.direction = "sendonly"
    await pc.setLocalDescription(await pc.createAnswer())
    peer = "player%d" % (len(ROOM["pcs"]) + 1)
    ROOM["pcs"][peer] = pc
    say("player", key, peer)
    return web.Response(text=answer_text(pc.localDescription.sdp, peer), content_type="application/sdp")


def command(line):
    parts = line.strip().split(" ", 2)
    if len(parts) >= 3 and parts[0] == "set":
        SCENARIO[parts[1]] = parts[2]
    elif len(parts) >= 2 and parts[0] == "peers":
        PEERS.update(json.loads(line.strip()[6:]))
    elif len(parts) >= 3 and parts[0] == "crowd":  # "crowd <n> <shares>": n cameras, the first share
        n, shares = int(parts[1]), int(parts[2])
        PEERS["conferences"] = [{"userId": 100 + i, "user": {"nickname": "P%d" % i}, "publicKey": "c%03d" % i,
                                 "hasVideo": True, "hasAudio": True} for i in range(n)]
        PEERS["screensharings"] = [{"userId": 100 + i, "publicKey": "s%03d" % i, "typeMedia": "screensharing"}
                                   for i in range(shares)]
    say("ok", line.strip())


async def main():
    key, cert = make_certs(D, "trusted")
    app = web.Application(client_max_size=4 * 1024 * 1024)
    app.router.add_get("/api/event/{event}", event)
    app.router.add_post("/api/eventsessions/{sid}/guestlogin", guestlogin)
    app.router.add_get("/api/eventsessions/{sid}/join-token", join_token)
    app.router.add_get("/api/eventsession/{sid}/configuration", configuration)
    app.router.add_route("*", "/api/eventsessions/{sid}/conferences", conferences)
    app.router.add_put("/api/eventsessions/{sid}/conferences/{cid}", conferences)
    app.router.add_get("/api/eventsessions/{sid}/screensharings", screensharings)
    app.router.add_delete("/api/conferences/{cid}", delete_conference)
    app.router.add_post("/rtc/room/{sid}/join", room_join)
    app.router.add_post("/rtc/peer/{peer}/pin", peer_pin)
    app.router.add_post("/rtc/peer/{peer}/close", peer_close)
    app.router.add_post("/rtc/room/{sid}/stream/{key}/player", player)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0, ssl_context=ctx)
    await site.start()
    say("port", site._server.sockets[0].getsockname()[1])
    loop = asyncio.get_event_loop()
    threading.Thread(target=lambda: [loop.call_soon_threadsafe(command, l) for l in sys.stdin], daemon=True).start()
    asyncio.ensure_future(switcher_loop())
    await asyncio.Event().wait()


asyncio.run(main())
